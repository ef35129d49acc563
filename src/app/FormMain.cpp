#include "FormMain.h"

#include "app/FormHelp.h"
#include "app/FormReport.h"
#include "app/PageAbout.h"
#include "app/PageBenchmark.h"
#include "app/PageCreateApplet.h"
#include "app/PageCreateDigest.h"
#include "app/PageSingleFile.h"
#include "app/PageTestDigest.h"
#include "app/Shell.h"
#include "app/SideTabBar.h"
#include "formats/DigestFormat.h"
#include "platform/FileAccess.h"
#include "platform/TThread.h"
#include "widgets/MessageLayer.h"
#include "widgets/ThemedIcon.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

namespace {

// The page control with its tabs down the left side and the program's logo
// at the foot of the tab column, in the room the tabs leave free.
class TPageControl : public QTabWidget {
public:
    explicit TPageControl(QWidget* parent)
        : QTabWidget(parent)
        , FLogo(new QLabel(this))
    {
        setTabBar(new TSideTabBar(this));
        setTabPosition(QTabWidget::West);
        FLogo->setObjectName(QStringLiteral("ImageLogo"));
        FLogo->setPixmap(
            ThemedIcon(QStringLiteral("org.corvane.Corvane"), QStringLiteral("corvane")).pixmap(LogoSize, LogoSize));
        FLogo->setFixedSize(LogoSize, LogoSize);
        FLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTabWidget::resizeEvent(event);
        PlaceLogo();
    }
    void showEvent(QShowEvent* event) override
    {
        QTabWidget::showEvent(event);
        PlaceLogo();
    }

private:
    static constexpr int LogoSize = 64;
    QLabel* FLogo;

    void PlaceLogo()
    {
        const QRect column = tabBar()->geometry();
        const int bottom = height() - LogoSize - 12;
        // Hidden rather than over a tab when the tabs need the whole column.
        FLogo->setVisible(bottom >= column.bottom() + 8);
        FLogo->move(column.left() + (column.width() - LogoSize) / 2, bottom);
        FLogo->raise();
    }
};

} // namespace

TFormMain::TFormMain(std::unique_ptr<QSettings> store, QWidget* parent)
    : QMainWindow(parent)
    , FStore(std::move(store))
    , FPropertyStore(MainPropertiesSection())
{
    setObjectName(QStringLiteral("FormMain"));
    BuildLayout();
    ConnectEvents();
    FormCreate();
    FReport = new TFormReport(this);
    if (!ReportFormState().Load(*FReport, *FStore)) {
        FReport->resize(568, 400);
    }
}

TFormMain::~TFormMain()
{
    // A run still going would call back into this window: stop it and let
    // its threads end while every widget is still whole. Only the calls the
    // threads post to the application object are delivered meanwhile.
    if (FRunningTask != TaskNone) {
        AbortTask();
    }
    WaitForThreads([this] { return IsBusy(); });
}

bool TFormMain::IsBusy() const
{
    return std::any_of(FPages.cbegin(), FPages.cend(), [](const TTaskPage* page) { return page->IsBusy(); });
}

TTaskPage* TFormMain::Page(int index) const
{
    return FPages.value(index, nullptr);
}

TTaskPage* TFormMain::CurrentPage() const
{
    return Page(TabsPages->currentIndex());
}

void TFormMain::BuildLayout()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    TabsPages = new TPageControl(central);
    TabsPages->setObjectName(QStringLiteral("TabsPages"));
    // In the order of the page indexes.
    FPages << new TPageSingleFile(*this) << new TPageCreateDigest(*this);
    PageTestDigest = new TPageTestDigest(*this);
    FPages << PageTestDigest << new TPageCreateApplet(*this) << new TPageBenchmark(*this);
    PageAbout = new TPageAbout(*this);
    FPages << PageAbout;
    for (TTaskPage* page : FPages) {
        TabsPages->addTab(page, page->Caption());
    }
    outer->addWidget(TabsPages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each with the theme's picture of its standard name, else our own.
    const auto button = [central, buttons](QPushButton*& target, const QString& caption, const char* name,
                            const QString& themeIcon, const QString& ownIcon) {
        target = new QPushButton(ThemedIcon(themeIcon, ownIcon), caption, central);
        target->setObjectName(QLatin1String(name));
        target->setIconSize(QSize(24, 24));
        target->setMinimumSize(87, 42);
        buttons->addWidget(target);
    };
    button(
        ButtonHelp, QStringLiteral("&Help"), "ButtonHelp", QStringLiteral("help-contents"), QStringLiteral("ui/help"));
    button(ButtonSettings, QStringLiteral("&Settings"), "ButtonSettings", QStringLiteral("preferences-system"),
        QStringLiteral("ui/settings"));
    button(ButtonAbort, QStringLiteral("Abort"), "ButtonAbort", QStringLiteral("process-stop"),
        QStringLiteral("ui/abort"));
    button(ButtonGo, QStringLiteral("Go"), "ButtonGo", QStringLiteral("media-playback-start"), QStringLiteral("ui/go"));
    ButtonAbort->setEnabled(false);
    ButtonGo->setDefault(true);
    outer->addLayout(buttons);
    setCentralWidget(central);

    // A diagonal gradient from a darker to a lighter shade of the button face.
    const QColor face = palette().color(QPalette::Button);
    const auto shade = [&face](int delta) {
        int h = 0, s = 0, l = 0;
        face.getHsl(&h, &s, &l);
        // Lightness in steps of a 0..240 scale, as the desktop describes it.
        return QColor::fromHsl(h, s, std::clamp(l + delta * 255 / 240, 0, 255));
    };
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, shade(-30));
    gradient.setColorAt(1, shade(10));
    QPalette background = central->palette();
    background.setBrush(QPalette::Window, gradient);
    central->setPalette(background);
    central->setAutoFillBackground(true);
    // The pages themselves are white.
    QPalette white = TabsPages->palette();
    white.setColor(QPalette::Window, Qt::white);
    TabsPages->setPalette(white);
}

void TFormMain::ConnectEvents()
{
    connect(ButtonGo, &QPushButton::clicked, this, &TFormMain::ButtonGoClick);
    connect(ButtonAbort, &QPushButton::clicked, this, &TFormMain::ButtonAbortClick);
    connect(ButtonSettings, &QPushButton::clicked, this, &TFormMain::ButtonSettingsClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormMain::ButtonHelpClick);
    connect(TabsPages, &QTabWidget::currentChanged, this, &TFormMain::TabsPagesChange);
}

void TFormMain::FormCreate()
{
    FFirstIdleDone = false;
    FRunningTask = TaskNone;
    FAbortEnabled = false;
    FAbortRequested = false;

    FVersion = ProductVersion();
    setWindowTitle(QStringLiteral("Corvane ") + FVersion + QStringLiteral(" BETA"));

    UseSystemFont(this);
    QFont goFont = ButtonGo->font();
    goFont.setBold(true);
    ButtonGo->setFont(goFont);
    for (TTaskPage* page : FPages) {
        page->AdjustFonts();
    }

    // Drops go to the window, which applies each page's rules; an edit would
    // take the dropped link as text.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setAcceptDrops(false);
    }

    FPropertyStore.Add(TabsPages, StoredProperties.VisiblePage);
    for (TTaskPage* page : FPages) {
        page->RegisterProperties(FPropertyStore);
    }
    // The first start shows the About page.
    TabsPages->setCurrentWidget(PageAbout);
    FPropertyStore.Load(*FStore);
    LoadSettings(FSettings, *FStore);
    for (TTaskPage* page : FPages) {
        page->ApplySettings(FSettings);
    }

    // A fixed-size window without a maximise box.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    const TFormState state = MainFormState();
    if (!state.Load(*this, *FStore)) {
        resize(682, 514);
    }
    setFixedSize(682, 514);
    UpdateDropTarget();
    // From here on the controls follow each change of what they depend on:
    // a task's begin and end, the page in view, the pages' edits and drops.
    UpdateControls();
    // The first idle event: the command line, once the window shows.
    QTimer::singleShot(0, this, &TFormMain::FirstIdle);
    FReady = true;
}

void TFormMain::FormClose()
{
    if (!FReady) {
        return;
    }
    MainFormState().Save(*this, *FStore);
    for (const TTaskPage* page : FPages) {
        page->CollectSettings(FSettings);
    }
    SaveSettings(FSettings, *FStore);
    WriteActivePageIndex(*FStore, TabsPages->currentIndex());
    FPropertyStore.Save(*FStore);
    FStore->sync();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Abort, then let every worker end before the run state goes away; a
    // worker waiting in a callback needs the event loop to finish.
    if (FRunningTask != TaskNone) {
        AbortTask();
        while (IsBusy()) {
            // A close that arrives as a posted event (a queued call, the
            // application quitting) runs inside the dispatch of posted
            // events, which the event loop does not re-enter for events
            // posted before it began: hand the threads' ends over directly.
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    FormClose();
    event->accept();
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    // Enter in any edit presses Go, the default button, while Go is enabled.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ButtonGo->isEnabled()) {
        ButtonGoClick();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        UpdateControls();
    }
    QMainWindow::changeEvent(event);
}

void TFormMain::FirstIdle()
{
    if (!FFirstIdleDone) {
        FFirstIdleDone = true;
        ProcessCommandLine();
    }
}

void TFormMain::ProcessCommandLine()
{
    // One argument, a digest file, opens the Test Digest page and tests it.
    if (FCommandLineArguments.size() != 1) {
        return;
    }
    TabsPages->setCurrentWidget(PageTestDigest);
    if (PageTestDigest->StartFromCommandLine(FCommandLineArguments.front())) {
        // Through the Go button, so that the page stays in view while the
        // test runs.
        UpdateControls();
        ButtonGo->click();
    }
}

void TFormMain::BeginTask(std::uint8_t task, bool abortable)
{
    FRunningTask = task;
    FAbortEnabled = abortable;
    FAbortRequested = false;
    UpdateControls();
}

void TFormMain::EndTask()
{
    FRunningTask = TaskNone;
    FAbortEnabled = false;
    FAbortRequested = false;
    UpdateControls();
}

void TFormMain::UpdateControls()
{
    bool goEnabled = false;
    if (FRunningTask == TaskNone) {
        if (TTaskPage* page = CurrentPage()) {
            goEnabled = page->UpdateGoEnabled();
        }
    }
    ButtonGo->setEnabled(goEnabled);
    ButtonAbort->setEnabled(FAbortEnabled);
    EnableInputs(FRunningTask == TaskNone);
}

void TFormMain::EnableInputs(bool enabled)
{
    ButtonSettings->setEnabled(enabled);
    for (TTaskPage* page : FPages) {
        page->EnableInputs(enabled);
    }
}

void TFormMain::TabsPagesChange(int index)
{
    UpdateDropTarget();
    // No page change while a task runs: back to its page, with a beep.
    if (FRunningTask != TaskNone && index != FTaskPage) {
        const QSignalBlocker block(TabsPages);
        TabsPages->setCurrentIndex(FTaskPage);
        Messages().Beep();
    }
    UpdateControls();
}

void TFormMain::ButtonGoClick()
{
    if (FRunningTask != TaskNone) {
        return;
    }
    FTaskPage = TabsPages->currentIndex();
    if (TTaskPage* page = Page(FTaskPage)) {
        page->Go();
    }
}

void TFormMain::ButtonAbortClick()
{
    if (FAbortEnabled) {
        AbortTask();
    }
}

void TFormMain::AbortTask()
{
    if (!FAbortEnabled) {
        return;
    }
    FAbortRequested = true;
    FAbortEnabled = false;
    UpdateControls();
    for (TTaskPage* page : FPages) {
        if (page->TaskCode() == FRunningTask) {
            page->AbortTask();
        }
    }
}

void TFormMain::ButtonSettingsClick()
{
    TFormSettings form(this);
    form.SetHelpHandler([&form](const QString& topic) { ShowHelp(&form, topic); });
    ShowSettings(form, FSettings, *FStore);
}

void TFormMain::ButtonHelpClick()
{
    if (const TTaskPage* page = CurrentPage()) {
        ShowHelp(this, page->HelpTopic());
    }
}

bool TFormMain::BrowseForFolder(QLineEdit* target)
{
    QString start;
    if (DirectoryExists(target->text())) {
        start = target->text();
    } else if (!FSettings.LastDigestFolder.isEmpty()) {
        start = FSettings.LastDigestFolder;
    }
    const QString chosen
        = RunBrowseDialog(this, {TBrowseRequest::Folder, QStringLiteral("Select Folder"), start, QString()});
    if (chosen.isEmpty()) {
        return false;
    }
    target->setText(FolderEditText(chosen));
    FSettings.LastDigestFolder = chosen;
    return true;
}

void TFormMain::UpdateDropTarget()
{
    const TTaskPage* page = CurrentPage();
    setAcceptDrops(page != nullptr && page->AcceptsDrops());
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool local = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
    if (acceptDrops() && local) {
        event->acceptProposedAction();
    }
}

void TFormMain::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        QString name = QDir::toNativeSeparators(url.toLocalFile());
        // A folder arrives without its final separator, unless it is the root.
        while (name.size() > 1 && name.endsWith(QDir::separator())) {
            name.chop(1);
        }
        names << name;
    }
    event->acceptProposedAction();
    DropFiles(names);
}

void TFormMain::DropFiles(const QStringList& names)
{
    if (names.isEmpty()) {
        return;
    }
    // The edits are disabled while a task runs; they stay as the task took them.
    if (FRunningTask != TaskNone) {
        Messages().Beep();
        return;
    }
    if (TTaskPage* page = CurrentPage()) {
        page->DropName(names.front());
    }
    UpdateControls();
}

} // namespace corva
