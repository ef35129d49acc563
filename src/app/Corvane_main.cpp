/*
 * Runs the main window: its tabs, its Go, Abort, Settings and Help buttons, and the single-file
 * checksum task. Go notes the page in FTaskPage and either calls GoSFC or passes the call to that
 * page through TTaskPage. BeginTask and EndTask bracket a run by setting FRunningTask, which
 * UpdateControls reads, on a short timer among other callers, to enable or disable the controls.
 * For a single file, GoSFC fills WorkSFC and starts its pool, whose callbacks drive the progress
 * frame, show the report and at last reset the state. Settings are loaded in FormCreate and saved
 * in FormClose.
 */
#include "Corvane_main.h"

#include "app/Corvane_HashMethodBoxesFrame.h"
#include "app/Corvane_Help.h"
#include "app/Corvane_PageBenchmark.h"
#include "app/Corvane_PageCreateApplet.h"
#include "app/Corvane_PageCreateDigest.h"
#include "app/Corvane_PageTestDigest.h"
#include "app/Corvane_ProgressFrame.h"
#include "app/Corvane_Report.h"
#include "app/Corvane_Shell.h"
#include "app/Corvane_TabBar.h"
#include "app/cvnThreadProgressBox.h"
#include "formats/DigestFormat.h"
#include "pipeline/DigestTasks.h"
#include "platform/FileAccess.h"
#include "platform/TThread.h"
#include "widgets/MessageLayer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

// Becomes true as the last step of FormCreate. FormClose saves nothing before that, so half-loaded
// controls cannot overwrite the stored settings.
bool MainFormReady = false;

namespace {

// The page control with its tabs down the left side.
class TPageControl : public QTabWidget {
public:
    explicit TPageControl(QWidget* parent) : QTabWidget(parent)
    {
        setTabBar(new TSideTabBar(this));
        setTabPosition(QTabWidget::West);
    }
};

// Taken by position in BuildLayout, so the order here must match the array of pages there. The
// letter after each & is the tab's shortcut key.
const QString kPageCaptions[] = {
    QStringLiteral("Single &File Checksums"),
    QStringLiteral("&Create Digest"),
    QStringLiteral("&Test Digest"),
    QStringLiteral("Create Verilet &Applet"),
    QStringLiteral("&Benchmark"),
    QStringLiteral("About &Corvane"),
};

// Lists the methods in the order of their numbers; an empty set gives an empty string.
QString MethodNames(hash::THashMethods methods, const QString& separator)
{
    QStringList names;
    for (int m = 0; m < hash::HashMethodCount; ++m) {
        if (hash::HasMethod(methods, m)) {
            names << QString::fromStdString(hash::HashMethodName(m));
        }
    }
    return names.join(separator);
}

} // namespace

// Turns the typed text into a path to an existing file, or returns the error to show. On POSIX
// "a.txt" is refused for lack of a folder, "/data/a.txt" is kept, and "docs/a.txt" becomes
// "/docs/a.txt", not a path below the current folder. Callers must test Error, since Path is also
// filled when the file is not found.
TSingleFileTarget ResolveSingleFilePath(const QString& text)
{
    const QString path = QDir::fromNativeSeparators(text);
#ifdef Q_OS_WIN
    // The separators are already '/', so one test covers both kinds of slash.
    const bool hasFolder = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char(':'));
#else
    const bool hasFolder = path.contains(QLatin1Char('/'));
#endif
    if (!hasFolder) {
        return {QString(), QStringLiteral("Please use full path for file.")};
    }
    // A path without a root is taken from the root of the current drive (on
    // POSIX, the one root).
    QString resolved = path;
    if (QDir::isRelativePath(path)) {
        const QString root = QDir(QDir::currentPath()).rootPath();
        resolved = QDir::cleanPath(root + (path.startsWith(QLatin1Char('/')) ? path.mid(1) : path));
    }
    resolved = QDir::toNativeSeparators(resolved);
    if (!FileExists(resolved)) {
        return {resolved, QStringLiteral("File not found: \r") + resolved};
    }
    return {resolved, QString()};
}

// Gives one line per method, whether one job carries several methods or each method has its own
// job. A job that failed prints its error text in place of the digest for each of its methods.
QStringList SingleFileReportLines(const QString& fileName, std::int64_t fileSize, const THashFileInfoList& jobs)
{
    QStringList lines = ChecksumsHeader(QString()).split(QStringLiteral("\r\n"));
    lines.removeLast(); // the header ends with a line end
    lines << QString() << fileName << QStringLiteral("%1 bytes").arg(fileSize) << QString();
    for (const auto& job : jobs) {
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            if (!hash::HasMethod(job->Methods, m)) {
                continue;
            }
            const QString value
                = job->ErrorText.isEmpty() ? job->Results.Digests[static_cast<std::size_t>(m)] : job->ErrorText;
            lines << QString::fromStdString(hash::HashMethodName(m)) + QStringLiteral(": ") + value;
        }
    }
    return lines;
}

// Returns an empty string if the resource cannot be opened, so the caller then shows an empty
// window.
QString ReadLicenseText()
{
    QFile file(QStringLiteral(":/LICENSE"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString MakerUrl()
{
    return QStringLiteral(CORVA_MAKER_URL);
}

QString SupportEmail()
{
    return QStringLiteral(CORVA_SUPPORT_EMAIL);
}

// The three values go in with a single arg() call, so a percent sign inside one of them is not
// taken for a place marker.
QString SupportMailLink()
{
    return QStringLiteral("mailto:%1?subject=%2_%3").arg(SupportEmail(), ProductName(), ProductVersion());
}

// The order matters: ConnectEvents and FormCreate use the widgets BuildLayout makes. FReport is
// made after FormCreate has started the idle timer, which is fine because the timer cannot fire
// before control returns to the event loop. The report window gets its default size only when no
// stored state could be loaded.
TFormMain::TFormMain(std::unique_ptr<QSettings> store, QWidget* parent)
    : QMainWindow(parent), FStore(std::move(store)), FPropertyStore(MainPropertiesSection())
{
    setObjectName(QStringLiteral("FormMain"));
    WorkSFC.Pool.ProgressIntervalMs = MeterRefreshMs;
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
    WaitForThreads([this] { return AnyTaskBusy(); });
}

// Asks the threads themselves, not FRunningTask: the single-file pool first, then each page that
// TaskPage knows. The single-file and About pages give null there and are passed over.
bool TFormMain::AnyTaskBusy() const
{
    if (WorkSFC.Pool.IsRunning()) {
        return true;
    }
    for (int index = 0; index < RzPageControl1->count(); ++index) {
        if (const TTaskPage* page = TaskPage(index); page != nullptr && page->IsBusy()) {
            return true;
        }
    }
    return false;
}

// Creates the controls without filling in version, links or stored values; FormCreate does that
// later. FRcdProgress, FRtdProgress and FRvlProgress are second pointers to frames that belong to
// their pages.
void TFormMain::BuildLayout()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    RzPageControl1 = new TPageControl(central);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    TabSheetSingleFile = BuildSingleFilePage();
    TabSheetCreateDigest = new TPageCreateDigest(*this);
    TabSheetTestDigest = new TPageTestDigest(*this);
    FRcdProgress = TabSheetCreateDigest->FRcdProgress;
    FRtdProgress = TabSheetTestDigest->FRtdProgress;
    TabSheetCreateApplet = new TPageCreateApplet(*this);
    FRvlProgress = TabSheetCreateApplet->FRvlProgress;
    TabSheetBenchmark = new TPageBenchmark(*this);
    TabSheetAbout = BuildAboutPage();

    // The position in this array becomes the tab index, and the switches over the current index
    // rely on it. A page moved or added here needs the same change in kPageCaptions and in the
    // Page constants.
    const std::pair<QWidget*, const char*> pages[] = {
        {TabSheetSingleFile, "TabSheetSingleFile"},
        {TabSheetCreateDigest, "TabSheetCreateDigest"},
        {TabSheetTestDigest, "TabSheetTestDigest"},
        {TabSheetCreateApplet, "TabSheetCreateApplet"},
        {TabSheetBenchmark, "TabSheetBenchmark"},
        {TabSheetAbout, "TabSheetAbout"},
    };
    int index = 0;
    for (const auto& [page, name] : pages) {
        page->setObjectName(QLatin1String(name));
        RzPageControl1->addTab(page, kPageCaptions[index++]);
    }
    outer->addWidget(RzPageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Takes the member pointer by reference, so the call both creates the button and stores it.
    // Buttons appear from left to right in the order of the calls.
    const auto button = [central, buttons](QPushButton*& target, const QString& caption, const char* name) {
        target = new QPushButton(caption, central);
        target->setObjectName(QLatin1String(name));
        target->setMinimumSize(87, 42);
        buttons->addWidget(target);
    };
    button(ButtonHelp, QStringLiteral("&Help"), "ButtonHelp");
    button(ButtonSettings, QStringLiteral("&Settings"), "ButtonSettings");
    button(ButtonAbort, QStringLiteral("Abort"), "ButtonAbort");
    button(ButtonGo, QStringLiteral("Go"), "ButtonGo");
    ButtonAbort->setEnabled(false);
    ButtonGo->setDefault(true);
    outer->addLayout(buttons);
    setCentralWidget(central);

    // A diagonal gradient from a darker to a lighter shade of the button face.
    const QColor face = palette().color(QPalette::Button);
    // Integer division drops the fraction: -30 gives -30 * 255 / 240 = -31 and 10 gives 10. A face
    // of lightness 240 thus runs from 209 to 250, and the clamp keeps very dark or very light
    // faces within 0..255.
    const auto shade = [&face](int delta) {
        int h = 0, s = 0, l = 0;
        face.getHsl(&h, &s, &l);
        // Lightness in steps of a 0..240 scale, as the desktop describes it.
        return QColor::fromHsl(h, s, std::clamp(l + delta * 255 / 240, 0, 255));
    };
    QLinearGradient gradient(0, 0, 1, 1);
    // In object mode the points 0,0 and 1,1 stand for the corners of the painted area, so the
    // gradient fits without knowing the size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, shade(-30));
    gradient.setColorAt(1, shade(10));
    QPalette background = central->palette();
    background.setBrush(QPalette::Window, gradient);
    central->setPalette(background);
    // A child widget does not paint its palette's window brush unless this is on; without it the
    // gradient would not show.
    central->setAutoFillBackground(true);
    // The pages themselves are white.
    QPalette white = RzPageControl1->palette();
    white.setColor(QPalette::Window, Qt::white);
    RzPageControl1->setPalette(white);
}

// The page has no parent until BuildLayout adds it as a tab, which hands it over to the tab
// control.
QWidget* TFormMain::BuildSingleFilePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* fileRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("File:"), page);
    LabeledEditsfcFile = new QLineEdit(page);
    LabeledEditsfcFile->setObjectName(QStringLiteral("LabeledEditsfcFile"));
    LabeledEditsfcFile->setPlaceholderText(
        QStringLiteral("Type full path to file, or click button to select, or drag and drop from Explorer."));
    // The placeholder disappears once there is text, so the same hint stays available as a tool
    // tip.
    LabeledEditsfcFile->setToolTip(LabeledEditsfcFile->placeholderText());
    label->setBuddy(LabeledEditsfcFile);
    ButtonSFCbrowse = new QPushButton(QStringLiteral("..."), page);
    ButtonSFCbrowse->setObjectName(QStringLiteral("ButtonSFCbrowse"));
    ButtonSFCbrowse->setToolTip(QStringLiteral("Browse for File"));
    ButtonSFCbrowse->setFixedWidth(32);
    fileRow->addWidget(label);
    fileRow->addWidget(LabeledEditsfcFile, 1);
    fileRow->addWidget(ButtonSFCbrowse);
    layout->addLayout(fileRow);

    auto* group = new QGroupBox(QStringLiteral("Hash Methods"), page);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(group);
    FRsfcHashBoxMethods = new TFrameHashMethodBoxes(group);
    FRsfcHashBoxMethods->setObjectName(QStringLiteral("FRsfcHashBoxMethods"));
    groupLayout->addWidget(FRsfcHashBoxMethods);
    layout->addWidget(group);

    FRsfcProgress = new TFrameCvnProgress(page);
    FRsfcProgress->setObjectName(QStringLiteral("FRsfcProgress"));
    layout->addWidget(FRsfcProgress, 1);
    return page;
}

// The version and link labels stay empty here. FormCreate sets their text, and without its anchor
// tags linkActivated would never fire.
QWidget* TFormMain::BuildAboutPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    LabelATitle = new QLabel(QStringLiteral("Corvane"), page);
    LabelATitle->setObjectName(QStringLiteral("LabelATitle"));
    QFont titleFont(QStringLiteral("Lucida Sans"));
    titleFont.setBold(true);
    titleFont.setPixelSize(24);
    LabelATitle->setFont(titleFont);
    LabelAVersion = new QLabel(page);
    LabelAVersion->setObjectName(QStringLiteral("LabelAVersion"));
    LabelANotice = new QLabel(
        QStringLiteral("Copyright \u00A9 2026 the Corvane developers. Free software under the MIT licence."), page);
    LabelANotice->setObjectName(QStringLiteral("LabelANotice"));
    LabelANotice->setWordWrap(true);
    const auto link = [page](QLabel*& label, const char* name) {
        label = new QLabel(page);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
    };
    link(RzURLLabelAEULA, "RzURLLabelAEULA");
    link(RzURLLabelA1, "RzURLLabelA1");
    link(RzURLLabelA2, "RzURLLabelA2");
    link(RzURLLabelA3, "RzURLLabelA3");
    for (QLabel* label : {LabelATitle, LabelAVersion, LabelANotice}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(16);
    for (QLabel* label : {RzURLLabelAEULA, RzURLLabelA1, RzURLLabelA2, RzURLLabelA3}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch(2);
    return page;
}

// Runs before FormCreate, so the values loaded there already pass through these handlers. They
// must therefore cope with a window that is still being set up, which works because the widgets
// exist and FormCreate clears the run state first.
void TFormMain::ConnectEvents()
{
    connect(ButtonGo, &QPushButton::clicked, this, &TFormMain::ButtonGoClick);
    connect(ButtonAbort, &QPushButton::clicked, this, &TFormMain::ButtonAbortClick);
    connect(ButtonSettings, &QPushButton::clicked, this, &TFormMain::ButtonSettingsClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormMain::ButtonHelpClick);
    // The licence link has no real target: its handler takes no argument and opens the report
    // window. The three links below pass their target on to OpenUrl.
    connect(RzURLLabelAEULA, &QLabel::linkActivated, this, &TFormMain::RzURLLabelAEULAClick);
    for (QLabel* label : {RzURLLabelA1, RzURLLabelA2, RzURLLabelA3}) {
        connect(label, &QLabel::linkActivated, this, [](const QString& target) { OpenUrl(QUrl(target)); });
    }
    connect(ButtonSFCbrowse, &QPushButton::clicked, this, &TFormMain::ButtonSFCbrowseClick);
    connect(RzPageControl1, &QTabWidget::currentChanged, this, &TFormMain::RzPageControl1Change);
    connect(FRsfcHashBoxMethods, &TFrameHashMethodBoxes::SelectedMethodsChanged, this, &TFormMain::UpdateControls);
    connect(LabeledEditsfcFile, &QLineEdit::textChanged, this, &TFormMain::UpdateControls);
    // The idle update: cheap, so a short timer stands in for the idle event.
    FIdleTimer.setInterval(50);
    connect(&FIdleTimer, &QTimer::timeout, this, &TFormMain::ApplicationEvents1Idle);
}

// Brings the window to its first usable state. The run state is cleared before any control
// changes, because those changes call UpdateControls. Properties are registered before the store
// is loaded, and the timer starts only once the values are in place.
void TFormMain::FormCreate()
{
    FirstIdleDone = false;
    FRunningTask = TaskNone;
    FAbortEnabled = false;
    FAbortRequested = false;

    FVersion = ProductVersion();
    setWindowTitle(QStringLiteral("Corvane ") + FVersion + QStringLiteral(" BETA"));
    LabelAVersion->setText(FVersion + QStringLiteral(" BETA"));
    // Links in the page's font, underlined, pure blue whether visited or not.
    const auto styleLink = [](QLabel* label, const QString& target, const QString& text) {
        label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                           .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    };
    styleLink(RzURLLabelAEULA, QStringLiteral("#license"), QStringLiteral("View End User License Agreement"));
    styleLink(RzURLLabelA1, ProductUrl(), ProductUrl());
    styleLink(RzURLLabelA2, MakerUrl(), MakerUrl());
    styleLink(RzURLLabelA3, SupportMailLink(), SupportEmail());

    UseSystemFont(this);
    QFont goFont = ButtonGo->font();
    goFont.setBold(true);
    ButtonGo->setFont(goFont);
    // Each box gets the font of its frame, one point smaller: 9 becomes 8. The lower limit of 1 is
    // there because a point size must be above 0.
    for (TFrameCvnProgress* frame : {FRsfcProgress, FRcdProgress}) {
        QFont small = frame->font();
        small.setPointSizeF(std::max(1.0, small.pointSizeF() - 1));
        frame->cvnThreadProgressBox1->setFont(small);
    }
    QFont filesFont = font();
    filesFont.setPointSizeF(std::max(1.0, filesFont.pointSizeF() - 1));
    TabSheetCreateApplet->LabelVLFiles->setFont(filesFont);

    // Drops go to the window, which applies each page's rules; an edit would
    // take the dropped link as text.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setAcceptDrops(false);
    }

    // Load and Save work on what was registered, so a control to be remembered has to be added
    // before the Load below.
    FPropertyStore.Add(RzPageControl1, QStringLiteral("TabIndex"));
    FPropertyStore.Add(LabeledEditsfcFile, QStringLiteral("Text"));
    TabSheetCreateDigest->RegisterProperties(FPropertyStore);
    TabSheetTestDigest->RegisterProperties(FPropertyStore);
    TabSheetCreateApplet->RegisterProperties(FPropertyStore);
    TabSheetBenchmark->RegisterProperties(FPropertyStore);
    // The first start shows the About page.
    RzPageControl1->setCurrentIndex(PageAbout);
    FPropertyStore.Load(*FStore);
    LoadSettings(FSettings, *FStore);
    // These two choices live in FSettings, not in the property store. FormClose copies them back
    // the same way before saving, so a new one needs a line in both places.
    FRsfcHashBoxMethods->SetSelectedMethods(FSettings.SFCHashMethods);
    TabSheetCreateApplet->SetMethodIndex(FSettings.VLMethodNum);

    // A fixed-size window without a maximise box.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    const TFormState state = MainFormState();
    if (!state.Load(*this, *FStore)) {
        resize(682, 514);
    }
    // Applied whether or not a state was loaded, so a stored size has no lasting effect.
    setFixedSize(682, 514);
    // Called directly because currentChanged is signalled only when the index really changes.
    UpdateDropTarget();
    FIdleTimer.start();
    MainFormReady = true;
}

// Control values are copied into FSettings before SaveSettings writes it, or the previous choices
// would be stored again. The sync at the end comes after the last write.
void TFormMain::FormClose()
{
    if (!MainFormReady) {
        return;
    }
    MainFormState().Save(*this, *FStore);
    FSettings.SFCHashMethods = FRsfcHashBoxMethods->GetSelectedMethods();
    FSettings.VLMethodNum = TabSheetCreateApplet->SelectedMethod();
    SaveSettings(FSettings, *FStore);
    WriteActivePageIndex(*FStore, RzPageControl1->currentIndex());
    FPropertyStore.Save(*FStore);
    FStore->sync();
}

// AbortTask does nothing for a task that cannot be aborted or was aborted already; the loop then
// simply waits until its threads end. Saving comes after the wait, once no worker is left, and the
// close is accepted in any case.
void TFormMain::closeEvent(QCloseEvent* event)
{
    // Abort, then let every worker end before the run state goes away; a
    // worker waiting in a callback needs the event loop to finish.
    if (FRunningTask != TaskNone) {
        AbortTask();
        while (AnyTaskBusy()) {
            // A close that arrives as a posted event (a queued call, the
            // application quitting) runs inside the dispatch of posted
            // events, which the event loop does not re-enter for events
            // posted before it began: hand the threads' ends over directly.
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            // Handles events for at most 50 ms before AnyTaskBusy is asked again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    FIdleTimer.stop();
    FormClose();
    event->accept();
}

// Gets the key only when the focused control has not used it up. Main and keypad Enter arrive as
// two different keys, so both are tested.
void TFormMain::keyPressEvent(QKeyEvent* event)
{
    // Enter in any edit presses Go, the default button, while Go is enabled.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ButtonGo->isEnabled()) {
        ButtonGoClick();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Refreshes the buttons as soon as the window becomes active, without waiting for the next timer
// tick.
void TFormMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        UpdateControls();
    }
    QMainWindow::changeEvent(event);
}

void TFormMain::ApplicationEvents1Idle()
{
    if (!FirstIdleDone) {
        // Set before the call, not after: a test started there may run an event loop in which this
        // timer fires again, and the command line must be handled once.
        FirstIdleDone = true;
        ProcessCommandLine();
        return;
    }
    UpdateControls();
}

void TFormMain::ProcessCommandLine()
{
    // One argument, a digest file, opens the Test Digest page and tests it.
    if (CommandLineArguments.size() != 1) {
        return;
    }
    RzPageControl1->setCurrentIndex(PageTestDigest);
    if (TabSheetTestDigest->StartFromCommandLine(CommandLineArguments.front())) {
        // Through the Go button, so that the page stays in view while the
        // test runs.
        UpdateControls();
        ButtonGo->click();
    }
}

// Must be called before the task's threads can report an end, so that EndTask is the later of the
// two. With abortable false the Abort button stays disabled for the whole run.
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

// Sets the buttons and inputs from the run state and the visible page. Go is off while a task runs
// and on a page for which TaskPage gives null. As the timer calls this every 50 ms, whatever it
// asks has to stay quick.
void TFormMain::UpdateControls()
{
    bool goEnabled = false;
    if (FRunningTask == TaskNone) {
        switch (RzPageControl1->currentIndex()) {
        case PageSingleFile:
            // Only tests that there is text and at least one method. Whether the file exists is
            // checked by GoSFC when Go is pressed.
            goEnabled = !LabeledEditsfcFile->text().isEmpty() && FRsfcHashBoxMethods->GetSelectedMethods() != 0;
            break;
        default:
            if (TTaskPage* page = TaskPage(RzPageControl1->currentIndex())) {
                goEnabled = page->UpdateGoEnabled();
            }
            break;
        }
    }
    ButtonGo->setEnabled(goEnabled);
    ButtonAbort->setEnabled(FAbortEnabled);
    EnableInputs(FRunningTask == TaskNone);
}

// The list names the window's own inputs; the pages switch theirs. Settings is among them, so its
// dialog cannot be opened to change FSettings while a task runs.
void TFormMain::EnableInputs(bool enabled)
{
    for (QWidget* input : std::initializer_list<QWidget*>{
             LabeledEditsfcFile, ButtonSFCbrowse, FRsfcHashBoxMethods, ButtonSettings}) {
        input->setEnabled(enabled);
    }
    TabSheetCreateDigest->EnableInputs(enabled);
    TabSheetTestDigest->EnableInputs(enabled);
    TabSheetCreateApplet->EnableInputs(enabled);
}

void TFormMain::RzPageControl1Change(int index)
{
    UpdateDropTarget();
    // No page change while a task runs: back to its page, with a beep.
    if (FRunningTask != TaskNone && index != FTaskPage) {
        // Without the blocker, switching back would signal currentChanged and enter this handler
        // again.
        const QSignalBlocker block(RzPageControl1);
        RzPageControl1->setCurrentIndex(FTaskPage);
        Messages().Beep();
    }
}

// Reached from the button and from the Enter key. The check keeps a second run from starting, and
// FTaskPage is set before the task begins because RzPageControl1Change holds the user on that
// page.
void TFormMain::ButtonGoClick()
{
    if (FRunningTask != TaskNone) {
        return;
    }
    FTaskPage = RzPageControl1->currentIndex();
    switch (FTaskPage) {
    case PageSingleFile:
        GoSFC();
        break;
    default:
        if (TTaskPage* page = TaskPage(FTaskPage)) {
            page->Go();
        }
        break;
    }
}

// Gives null for the single-file page, which this window runs itself, for the About page and for
// an index of -1. Callers must test the result.
TTaskPage* TFormMain::TaskPage(int index) const
{
    switch (index) {
    case PageCreateDigest:
        return TabSheetCreateDigest;
    case PageTestDigest:
        return TabSheetTestDigest;
    case PageCreateApplet:
        return TabSheetCreateApplet;
    case PageBenchmark:
        return TabSheetBenchmark;
    default:
        return nullptr;
    }
}

void TFormMain::ButtonAbortClick()
{
    if (FAbortEnabled) {
        AbortTask();
    }
}

// Only asks the threads to stop and returns; FRunningTask stays set until EndTask. Clearing
// FAbortEnabled makes a second request do nothing, and the button follows at the next
// UpdateControls.
void TFormMain::AbortTask()
{
    if (!FAbortEnabled) {
        return;
    }
    FAbortRequested = true;
    FAbortEnabled = false;
    switch (FRunningTask) {
    case TaskSingleFile:
        WorkSFC.Pool.Abort();
        break;
    case TaskCreateDigest:
        TabSheetCreateDigest->AbortTask();
        break;
    case TaskTestDigest:
        TabSheetTestDigest->AbortTask();
        break;
    case TaskCreateApplet:
        TabSheetCreateApplet->AbortTask();
        break;
    default:
        break;
    }
}

void TFormMain::ButtonSettingsClick()
{
    TFormSettings form(this);
    // The dialog itself is passed as the parent, so help opened from it belongs to the dialog and
    // not to the main window behind it.
    form.SetHelpHandler([&form](const QString& topic) { ShowHelp(&form, topic); });
    ShowSettings(form, FSettings, *FStore);
}

// The About page and an index with no page of its own lead to the introduction.
QString TFormMain::HelpTopic(int pageIndex)
{
    switch (pageIndex) {
    case PageSingleFile:
        return QStringLiteral("Single_File_Checksums");
    case PageCreateDigest:
        return QStringLiteral("Create_Digest");
    case PageTestDigest:
        return QStringLiteral("Test_Digest");
    case PageCreateApplet:
        return QStringLiteral("Create_Verilet_Applet");
    case PageBenchmark:
        return QStringLiteral("Benchmark");
    default:
        return QStringLiteral("Introduction");
    }
}

void TFormMain::ButtonHelpClick()
{
    ShowHelp(this, HelpTopic(RzPageControl1->currentIndex()));
}

void TFormMain::RzURLLabelAEULAClick()
{
    FReport->BeginLicence(font());
    FReport->AddLine(ReadLicenseText());
    FReport->EndReport();
    FReport->ShowModal();
    // FReport is shared with the checksum report, so the wrapped licence layout is undone once the
    // window closes.
    FReport->RestoreReportLayout();
}

// Starts in the folder of the typed path if that folder exists, for "/data/a.txt" in "/data", and
// otherwise leaves the start folder empty. An empty answer keeps the text as it is.
void TFormMain::ButtonSFCbrowseClick()
{
    const QString current = LabeledEditsfcFile->text();
    const QString start = !current.isEmpty() && DirectoryExists(QFileInfo(current).absolutePath())
        ? QFileInfo(current).absolutePath()
        : QString();
    const QString chosen = RunBrowseDialog(
        this, {TBrowseRequest::OpenFile, QStringLiteral("Select File"), start, QStringLiteral("All Files (*)")});
    if (!chosen.isEmpty()) {
        LabeledEditsfcFile->setText(QDir::toNativeSeparators(chosen));
    }
}

// Prefers the folder already in the edit, then the last one chosen, then no start folder at all.
// When nothing is chosen it returns false, with both the edit and the remembered folder unchanged.
bool TFormMain::BrowseForFolder(QLineEdit* target)
{
    QString start;
    if (DirectoryExists(target->text())) {
        start = target->text();
    } else if (!FSettings.CDLastFolderSelected.isEmpty()) {
        start = FSettings.CDLastFolderSelected;
    }
    const QString chosen
        = RunBrowseDialog(this, {TBrowseRequest::Folder, QStringLiteral("Select Folder"), start, QString()});
    if (chosen.isEmpty()) {
        return false;
    }
    target->setText(FolderEditText(chosen));
    FSettings.CDLastFolderSelected = chosen;
    return true;
}

void TFormMain::UpdateDropTarget()
{
    const int page = RzPageControl1->currentIndex();
    setAcceptDrops(page == PageSingleFile || page == PageCreateDigest || page == PageTestDigest
        || page == PageCreateApplet);
}

// One local file among the dragged items is enough to accept; dropEvent leaves out the others.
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

// Uses the first name and ignores the rest. What it means depends on the visible page: a file for
// checksums, a folder for the two create pages, and either one for the test page.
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
    const QString& name = names.front();
    // On the create pages a dropped file stands for the folder it is in. An empty result means no
    // folder could be found, and the caller beeps.
    const auto folderOf = [&name] { return DirectoryExists(name) ? name : FolderPartOf(name); };
    switch (RzPageControl1->currentIndex()) {
    case PageSingleFile:
        if (FileExists(name)) {
            LabeledEditsfcFile->setText(name);
        } else {
            Messages().ShowMessage(QStringLiteral(
                "Single file checksum can only be run on a file; please drag a specific file from the folder."));
        }
        break;
    case PageCreateDigest:
    case PageCreateApplet: {
        const QString folder = folderOf();
        QLineEdit* target = RzPageControl1->currentIndex() == PageCreateDigest
            ? TabSheetCreateDigest->EditCDFolderPath
            : TabSheetCreateApplet->LabeledEditVLPath;
        if (folder.isEmpty()) {
            Messages().Beep();
        } else {
            target->setText(folder);
        }
        break;
    }
    // A file goes into the digest edit and a folder into the base folder edit, so both can be
    // filled by two drops in any order.
    case PageTestDigest:
        if (FileExists(name)) {
            TabSheetTestDigest->LabeledEditTestDigestFile->setText(name);
        } else if (DirectoryExists(name)) {
            TabSheetTestDigest->LabeledEditTDBaseFolder->setText(name);
        } else {
            Messages().Beep();
        }
        break;
    default:
        Messages().Beep();
        break;
    }
    UpdateControls();
}

// Checks the file, splits the work into jobs and starts the pool. The early returns come before
// BeginTask, so a bad path leaves the run state untouched. It returns while the workers are still
// running; the rest happens in the callbacks.
void TFormMain::GoSFC()
{
    const TSingleFileTarget target = ResolveSingleFilePath(LabeledEditsfcFile->text());
    if (!target.Error.isEmpty()) {
        Messages().ShowMessage(target.Error);
        return;
    }
    FRsfcProgress->cvnThreadProgressBox1->SetMeterCount(0);
    FRsfcProgress->LabelTaskCaption->setText(QStringLiteral("Creating file checksums..."));
    FRsfcProgress->LabelTaskStatus->setText(QStringLiteral("Initializing..."));

    TReadFile file;
    // Opened here to report an unreadable file at once and to learn its size; the handle is closed
    // again before the pool starts. On failure the frame goes idle before the message, so it does
    // not keep showing "Initializing..." behind it.
    if (file.OpenExisting(target.Path) != TReadFile::TOpenResult::Opened) {
        FRsfcProgress->SetIdle();
        Messages().ShowMessage(QStringLiteral("Unable to open file:\r") + target.Path);
        return;
    }
    const std::int64_t fileSize = file.Size();
    file.Close();

    const int workers
        = ComputeWorkerCount({FSettings.ThreadCount, FSettings.SingleThreadOnCD}, VolumeOfPath(target.Path));
    const hash::THashMethods methods = FRsfcHashBoxMethods->GetSelectedMethods();
    TcvnWorkSFC& work = WorkSFC;
    work.FileSize = fileSize;
    work.TotalBytes = 0;
    // Each job adds the full file size, because the bar counts bytes hashed over the whole set of
    // jobs. Three methods on a file of 100 bytes give 300 with several workers, but 100 with one
    // worker, where a single job holds the three.
    const auto addJob = [&](hash::THashMethods jobMethods) {
        auto job = NewHashFileInfo();
        job->FileName = target.Path;
        job->FileSize = fileSize;
        job->Methods = jobMethods;
        work.Pool.Jobs.push_back(std::move(job));
        work.TotalBytes += fileSize;
    };
    if (workers == 1) {
        addJob(methods);
    } else {
        // One job per method, so the methods run side by side.
        for (int m = 0; m < hash::HashMethodCount; ++m) {
            if (hash::HasMethod(methods, m)) {
                addJob(hash::MethodBit(m));
            }
        }
    }
    work.DoneBytes = 0;
    work.FileName = target.Path;

    TWorkerPool::TCallbacks callbacks;
    // The callbacks hold a pointer to this window, so it must outlive the workers; the destructor
    // and closeEvent wait for that reason.
    callbacks.OnProgress = [this](TCorvaHashThread* sender, std::int64_t position, std::int64_t size,
                               std::int64_t count) { OnSFCHashProgress(sender, position, size, count); };
    callbacks.OnWorkerEnded = [this](TCorvaHashThread* sender) { OnSFCHashThreadTerminate(sender); };
    callbacks.OnComplete = [this] { ReportSFC(); };
    callbacks.OnCleanup = [this] { FinishSFC(); };

    // Placed before Start, so that the EndTask reached through OnCleanup cannot be overtaken by
    // this call and leave the window marked as running.
    BeginTask(TaskSingleFile, true);
    const int created = work.Pool.Start(workers, std::nullopt, callbacks);
    // Uses the number of workers Start created, which need not be the number asked for.
    FRsfcProgress->cvnThreadProgressBox1->SetMeterCount(created);
    FRsfcProgress->SetMarquee(false);
    FRsfcProgress->ProgressBarTask->setValue(0);
    FRsfcProgress->LabelTaskStatus->clear();
}

// The count must be the bytes since the worker's last report, as it is added to the sum of all
// jobs, while position and size describe that worker's own pass. With 75 of 300 bytes done the bar
// stands at 25 and the label shows 25 with two decimals. A total of 0 skips the division.
void TFormMain::OnSFCHashProgress(TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t count)
{
    TcvnWorkSFC& work = WorkSFC;
    work.DoneBytes += count;
    if (work.TotalBytes > 0) {
        const double percent = static_cast<double>(work.DoneBytes) * 100.0 / static_cast<double>(work.TotalBytes);
        FRsfcProgress->ProgressBarTask->setValue(static_cast<int>(percent));
        FRsfcProgress->LabelTaskStatus->setText(QLocale().toString(percent, 'f', 2) + QStringLiteral(" complete."));
    }
    TcvnThreadProgressBox* box = FRsfcProgress->cvnThreadProgressBox1;
    if (position == 0) {
        box->SetMeterCaption(sender->FIndex, MethodNames(sender->FMethods, QStringLiteral(", ")));
        box->SetMeterPosition(sender->FIndex, 0);
    }
    // An empty file has position and size both 0, so the row is captioned above and cleared here
    // in the same call. The size test below thus only sees a pass still under way.
    if (position == size) {
        box->SetMeterCaption(sender->FIndex, QString());
        box->SetMeterPosition(sender->FIndex, 0);
    } else if (size != 0) {
        box->SetMeterPosition(
            sender->FIndex, ProgressPercent(static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(size)));
    }
}

// The row is hidden, not removed, so the FIndex of the other workers still matches their rows.
void TFormMain::OnSFCHashThreadTerminate(TCorvaHashThread* sender)
{
    FRsfcProgress->cvnThreadProgressBox1->SetMeterVisible(sender->FIndex, false);
}

// Reads the file name, size and jobs from WorkSFC, so it has to run before FinishSFC clears them.
// The run state is still set while the report is open, which keeps Go disabled.
void TFormMain::ReportSFC()
{
    FRsfcProgress->LabelTaskStatus->setText(QStringLiteral("Creating report..."));
    // setText only schedules painting, and the event loop is not reached before the lines are
    // built. Without this call the text would be replaced unseen.
    FRsfcProgress->LabelTaskStatus->repaint();
    const QStringList lines = SingleFileReportLines(WorkSFC.FileName, WorkSFC.FileSize, WorkSFC.Pool.Jobs);
    FRsfcProgress->LabelTaskStatus->clear();
    FReport->BeginReport(FSettings.ReportFontName, FSettings.ReportFontSize);
    FReport->AddLines(lines);
    FReport->EndReport();
    FRsfcProgress->LabelTaskStatus->setText(QStringLiteral("Viewing report."));
    FRsfcProgress->LabelTaskCaption->clear();
    FRsfcProgress->repaint();
    FReport->ShowModal();
    // Saved after the window has closed, so the state stored is the one the user left it in; the
    // constructor loads it at the next start.
    ReportFormState().Save(*FReport, *FStore);
}

// Empties the work record, returns the frame to its idle look and ends the run. The error is shown
// last, so the controls are already released when the message opens.
void TFormMain::FinishSFC()
{
    TcvnWorkSFC& work = WorkSFC;
    work.FileSize = 0;
    work.TotalBytes = 0;
    work.DoneBytes = 0;
    work.FileName.clear();
    FRsfcProgress->SetIdle();
    EndTask();
    // No worker could start: the pool says why.
    if (!work.Pool.StartError.isEmpty()) {
        Messages().ShowMessage(work.Pool.StartError);
    }
}

} // namespace corva
