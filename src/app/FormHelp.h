// The help window: the help pages compiled into the program, one page per
// topic, shown in one non-modal window that every Help button shares.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

class QAction;
class QTextBrowser;
class QToolBar;

namespace corva {

// The topics the program opens, the table of contents first.
const QStringList& HelpTopics();
// "qrc:/help/<topic>.htm"
QUrl HelpTopicUrl(const QString& topic);
// The topic of a help page's address; empty for any other address.
QString HelpTopicOfUrl(const QUrl& url);
// Where a link clicked on a help page leads.
enum class THelpLinkTarget {
    HelpPage, // another help page (or a place on one): shown in the help window
    Desktop, // web and mail addresses: the desktop's browser or mail program
    Nowhere, // anything else (local files, unknown schemes): ignored
};
// link as written on the page, resolved against the page at current.
THelpLinkTarget ClassifyHelpLink(const QUrl& current, const QUrl& link);
// The page shown for a topic that has none.
QString MissingHelpTopicHtml(const QString& topic);

class TFormHelp;
// Opens (or raises) the one help window at topic. parent: the window asking;
// the help window moves to it, so that it stays usable beside a modal
// dialog that asks for help. Returns the window.
TFormHelp* ShowHelp(QWidget* parent, const QString& topic);

class TFormHelp final : public QDialog {
    Q_OBJECT

public:
    explicit TFormHelp(QWidget* parent = nullptr);

    void ShowTopic(const QString& topic);
    // The topic of the page shown (also when that topic has no page).
    QString CurrentTopic() const;

private:
    QToolBar* ToolBarHelp = nullptr;
    QAction* ActionBack = nullptr;
    QAction* ActionForward = nullptr;
    QAction* ActionContents = nullptr;
    QTextBrowser* Browser = nullptr;

    void BuildLayout();
    void ConnectEvents();
    void BrowserAnchorClicked(const QUrl& link);
    void ActionContentsExecute();
};

} // namespace corva
