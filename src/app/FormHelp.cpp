/*
 * Shows help pages from the application's Qt resources in a single shared dialog with back,
 * forward and contents buttons. A topic name becomes a qrc address, the browser loads that address
 * as its source, and the same address is turned back into a topic whenever the code needs to know
 * which page is shown. ShowHelp is the entry point: it finds or creates the window, gives it to
 * the asking window, then loads the topic. Clicks on links come back to the dialog, which
 * classifies each one before it moves the browser or hands the address to the desktop.
 */
#include "FormHelp.h"

#include "app/Settings.h"
#include "widgets/MessageLayer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace corva {

namespace {

// Serves as the page for an empty topic, the target of the Contents button and the way out of the
// "not found" note.
const QString kContentsTopic = QStringLiteral("Introduction");

// A browser that answers a help address without a page with a short note,
// so that an unknown topic or a dead link never leaves the window blank.
class THelpBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Only HTML requests for help addresses are handled here; pictures, style sheets and other
    // addresses go to the base class. A qrc path maps to a resource file by putting a colon in
    // front: /help/Settings.htm is read from :/help/Settings.htm.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::HtmlResource) {
            const QString topic = HelpTopicOfUrl(name);
            if (!topic.isEmpty() && !QFile::exists(QLatin1Char(':') + name.path())) {
                return MissingHelpTopicHtml(topic);
            }
            // The pages name the report font this computer starts with.
            QFile page(QLatin1Char(':') + name.path());
            // The font name is escaped because it lands inside HTML. A page that exists but can't
            // be opened falls through to the base class.
            if (!topic.isEmpty() && page.open(QIODevice::ReadOnly)) {
                return QString::fromUtf8(page.readAll())
                    .replace(QStringLiteral("{DEFAULT_REPORT_FONT}"), DefaultReportFontName().toHtmlEscaped());
            }
        }
        return QTextBrowser::loadResource(type, name);
    }
};

// The QPointer turns null by itself when the window is destroyed, with its owner or on its own, so
// the next ShowHelp creates a new one instead of using a dead pointer.
QPointer<TFormHelp>& HelpWindow()
{
    static QPointer<TFormHelp> window;
    return window;
}

} // namespace

// ShowHelp and ShowTopic don't check against this list: a topic outside it still opens if its page
// exists.
const QStringList& HelpTopics()
{
    static const QStringList topics{
        kContentsTopic,
        QStringLiteral("Single_File_Checksums"),
        QStringLiteral("Create_Digest"),
        QStringLiteral("Test_Digest"),
        QStringLiteral("Create_Verilet_Applet"),
        QStringLiteral("Benchmark"),
        QStringLiteral("Settings"),
    };
    return topics;
}

QUrl HelpTopicUrl(const QString& topic)
{
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    // Set as a path, so that "#" or "?" in a topic stay part of its name.
    url.setPath(QStringLiteral("/help/") + topic + QStringLiteral(".htm"), QUrl::DecodedMode);
    return url;
}

// Reverses HelpTopicUrl: in /help/Settings.htm, 18 characters long, the 8 left after the prefix
// (6) and suffix (4) give "Settings". A bare /help/.htm has exactly 10 and so names no topic.
QString HelpTopicOfUrl(const QUrl& url)
{
    const QString prefix = QStringLiteral("/help/");
    const QString suffix = QStringLiteral(".htm");
    const QString path = url.path();
    if (url.scheme() != QLatin1String("qrc") || !path.startsWith(prefix) || !path.endsWith(suffix)
        || path.size() <= prefix.size() + suffix.size()) {
        return QString();
    }
    return path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
}

// Relative links are resolved first, so "Settings.htm" on a help page becomes a qrc help address,
// and a bare "#place" stays on the current page. A link that climbs out of /help/ with ".." leads
// nowhere.
THelpLinkTarget ClassifyHelpLink(const QUrl& current, const QUrl& link)
{
    const QUrl target = current.resolved(link);
    const QString scheme = target.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        return THelpLinkTarget::Desktop;
    }
    if (scheme == QLatin1String("qrc") && target.path().startsWith(QLatin1String("/help/"))) {
        return THelpLinkTarget::HelpPage;
    }
    return THelpLinkTarget::Nowhere;
}

// Both values are filled in by one arg call, so a topic that itself contains "%2" is not mistaken
// for the second placeholder. The topic is escaped to show as text, not markup.
QString MissingHelpTopicHtml(const QString& topic)
{
    return QStringLiteral("<html><head><title>Corvane Help</title></head><body>"
                          "<h1>Topic not found</h1>"
                          "<p>This help topic is not available.</p>"
                          "<p>Topic: <code>%1</code></p>"
                          "<p>See the <a href=\"%2\">contents</a>.</p>"
                          "</body></html>")
        // The link is absolute: a topic with a "/" would move a relative one.
        .arg(topic.toHtmlEscaped(), HelpTopicUrl(kContentsTopic).toString(QUrl::FullyEncoded).toHtmlEscaped());
}

TFormHelp* ShowHelp(QWidget* parent, const QString& topic)
{
    QPointer<TFormHelp>& window = HelpWindow();
    TFormHelp* help = window.data();
    QWidget* owner = parent != nullptr ? parent->window() : QApplication::activeWindow();
    // Help asked for from the help window itself keeps its present owner; a widget can't be its
    // own parent.
    if (help != nullptr && owner == help) {
        owner = help->parentWidget();
    }
    if (help == nullptr) {
        help = new TFormHelp(owner);
        window = help;
        if (owner == nullptr) {
            // Nobody owns it: it goes when closed, or at the latest with the application.
            help->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, help, &QObject::deleteLater);
        }
    } else if (owner != nullptr && help->parentWidget() != owner) {
        // A modal dialog blocks every window but its own: the help window
        // moves to the window asking, where it stays.
        const bool wasVisible = help->isVisible();
        const QRect place = help->geometry();
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget. Reparenting also hides the window, so its place is read beforehand
        // and show() below brings it back.
        help->setParent(owner, help->windowFlags());
        if (wasVisible) {
            help->setGeometry(place);
        }
    }
    help->ShowTopic(topic);
    help->show();
    // show() alone does nothing for a window that is already visible, perhaps behind others.
    help->raise();
    help->activateWindow();
    return help;
}

TFormHelp::TFormHelp(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("Corvane Help"));
    setModal(false);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    UseSystemFont(this);
    BuildLayout();
    // Must follow BuildLayout, which creates the actions and the browser connected here.
    ConnectEvents();
    resize(720, 560);
}

void TFormHelp::BuildLayout()
{
    ToolBarHelp = new QToolBar(this);
    ToolBarHelp->setObjectName(QStringLiteral("ToolBarHelp"));
    ToolBarHelp->setMovable(false);
    ToolBarHelp->setFloatable(false);
    ToolBarHelp->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionBack = new QAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("Back"), this);
    ActionBack->setObjectName(QStringLiteral("ActionBack"));
    ActionBack->setToolTip(QStringLiteral("Back to the previous page (Alt+Left)"));
    // Back and Forward start disabled, as there is no history yet; the browser's availability
    // signals switch them later.
    ActionBack->setEnabled(false);
    ActionForward = new QAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("Forward"), this);
    ActionForward->setObjectName(QStringLiteral("ActionForward"));
    ActionForward->setToolTip(QStringLiteral("Forward to the next page (Alt+Right)"));
    ActionForward->setEnabled(false);
    ActionContents = new QAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("Contents"), this);
    ActionContents->setObjectName(QStringLiteral("ActionContents"));
    ActionContents->setToolTip(QStringLiteral("The table of contents"));
    ToolBarHelp->addAction(ActionBack);
    ToolBarHelp->addAction(ActionForward);
    ToolBarHelp->addAction(ActionContents);

    // Links are followed here, not by the browser: it would try to load a
    // web address as a page of its own.
    Browser = new THelpBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    Browser->document()->setDocumentMargin(10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBarHelp);
    layout->addWidget(Browser, 1);
}

void TFormHelp::ConnectEvents()
{
    connect(ActionBack, &QAction::triggered, Browser, &QTextBrowser::backward);
    connect(ActionForward, &QAction::triggered, Browser, &QTextBrowser::forward);
    connect(ActionContents, &QAction::triggered, this, &TFormHelp::ActionContentsExecute);
    connect(Browser, &QTextBrowser::backwardAvailable, ActionBack, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ActionForward, &QAction::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &TFormHelp::BrowserAnchorClicked);
}

// Going through setSource puts the page in the browser's history, so Back also undoes a jump to
// the contents.
void TFormHelp::ShowTopic(const QString& topic)
{
    Browser->setSource(HelpTopicUrl(topic.isEmpty() ? kContentsTopic : topic));
}

QString TFormHelp::CurrentTopic() const
{
    return HelpTopicOfUrl(Browser->source());
}

void TFormHelp::BrowserAnchorClicked(const QUrl& link)
{
    // The link is resolved against the same source for the decision and for the action, so the
    // address opened is the one that was classified.
    switch (ClassifyHelpLink(Browser->source(), link)) {
    case THelpLinkTarget::HelpPage:
        Browser->setSource(Browser->source().resolved(link));
        break;
    case THelpLinkTarget::Desktop:
        QDesktopServices::openUrl(Browser->source().resolved(link));
        break;
    case THelpLinkTarget::Nowhere:
        break;
    }
}

void TFormHelp::ActionContentsExecute()
{
    ShowTopic(kContentsTopic);
}

} // namespace corva
