/*
 * Checks the help pages built into the program and the window that shows them. The page tests read
 * each topic's HTML straight from the resources and follow its links without opening a window. The
 * window tests call ShowHelp(), then look at the current topic, the text in the browser and the
 * window's parent. Clicks on links are imitated by emitting the browser's anchorClicked signal.
 * Handlers set up before each test catch web, mail and file addresses, so a test can tell what
 * would have gone to the desktop.
 */
#include "app/FormHelp.h"
#include "app/Settings.h"
#include "support/FindControl.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

using corva::ClassifyHelpLink;
using corva::HelpTopics;
using corva::HelpTopicUrl;
using corva::ShowHelp;
using corva::TFormHelp;
using corva::THelpLinkTarget;

namespace {

// Also serves as a marker: unknownTopic() compares a row's expected text with it to decide whether
// the way back has to be tried.
const QString NotAvailable = QStringLiteral("This help topic is not available.");

// Turns a qrc address into the form QFile opens: qrc:/help/Benchmark.htm becomes
// :/help/Benchmark.htm. Only the path is used, so a fragment such as #formats does not get into
// the file name.
QString ResourcePath(const QUrl& url)
{
    return QLatin1Char(':') + url.path();
}

// A page that cannot be opened gives an empty string, the same as an empty page; pages() rejects
// both with one check.
QString PageText(const QString& topic)
{
    QFile file(ResourcePath(HelpTopicUrl(topic)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The target of the first link on a page, as the page writes it.
QString FirstLink(const QTextDocument& document)
{
    // Walks the text as the browser has laid it out, paragraph by paragraph and then run by run,
    // because a link is a property of a run's character format. Without a link the result is
    // empty.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                return fragment.fragment().charFormat().anchorHref();
            }
        }
    }
    return QString();
}

// A relative link has no scheme and so gives false, which sends it on to the checks for help pages
// in links().
bool IsWebOrMail(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
        || url.scheme() == QLatin1String("mailto");
}

} // namespace

// Stands in for the desktop's browser and mail program.
class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public Q_SLOTS:
    // Has to stay a slot of this name with a single QUrl argument: QDesktopServices finds it by
    // the string "Open" at run time, so the compiler would not notice a rename.
    void Open(const QUrl& url) { Opened << url; }
};

class HelpWindowTest : public QObject {
    Q_OBJECT

    TUrlRecorder FRecorder;

private Q_SLOTS:
    void init()
    {
        // The recorder lives as long as the test object, so addresses left by an earlier test or
        // row must be dropped here.
        FRecorder.Opened.clear();
        // URL handlers apply to the whole process. "file" is included so that a local file wrongly
        // passed to the desktop would be recorded, and fail the test, rather than open.
        for (const char* scheme : {"http", "https", "mailto", "file"}) {
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &FRecorder, "Open");
        }
    }

    void cleanup()
    {
        // Must name the same schemes as init(), or a handler would stay registered after the test.
        for (const char* scheme : {"http", "https", "mailto", "file"}) {
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        }
    }

    void pages_data()
    {
        // The topics the program's Help buttons ask for.
        const QStringList expected{QStringLiteral("Introduction"), QStringLiteral("Single_File_Checksums"),
            QStringLiteral("Create_Digest"), QStringLiteral("Test_Digest"), QStringLiteral("Create_Verilet_Applet"),
            QStringLiteral("Benchmark"), QStringLiteral("Settings")};
        // Compares the order as well as the names. On a mismatch QCOMPARE returns at once, before
        // any row has been added.
        QCOMPARE(HelpTopics(), expected);
        QTest::addColumn<QString>("topic");
        for (const QString& topic : HelpTopics()) {
            QTest::newRow(qPrintable(topic)) << topic;
        }
    }

    void pages()
    {
        QFETCH(QString, topic);
        QCOMPARE(HelpTopicUrl(topic), QUrl(QStringLiteral("qrc:/help/") + topic + QStringLiteral(".htm")));
        const QString text = PageText(topic);
        QVERIFY2(!text.isEmpty(), "the page is no resource, or empty");
        // Asks for at least one character other than white space in the title, so an empty or
        // blank title fails.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("<title>\\s*\\S[^<]*</title>"))));
        // Accepts the heading with or without attributes. stylesheetApplies() depends on a heading
        // of this level.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("<h1[ >]"))));
        QVERIFY2(!text.contains(QStringLiteral("<script"), Qt::CaseInsensitive), "no scripts in help pages");
        QVERIFY2(!text.contains(QStringLiteral("<img"), Qt::CaseInsensitive), "no images in help pages");
    }

    // No dead links: every relative link leads to a page (and a place on it)
    // that exists; web and mail links leave the help window.
    void links_data() { pages_data(); }

    void links()
    {
        QFETCH(QString, topic);
        const QUrl page = HelpTopicUrl(topic);
        const QString text = PageText(topic);
        // Sees only values in double quotes, and takes them from any element, so the link to the
        // stylesheet is followed and counted like the others.
        const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"([^\"]*)\""));
        QStringList dead;
        int count = 0;
        for (auto match = href.globalMatch(text); match.hasNext();) {
            ++count;
            const QString written = match.next().captured(1);
            const QUrl link(written);
            if (IsWebOrMail(link)) {
                // A web or mail address has no page to look up; all that matters is that it is
                // classed as one for the desktop.
                if (ClassifyHelpLink(page, link) != THelpLinkTarget::Desktop) {
                    dead << written + QStringLiteral(" (stays inside)");
                }
                continue;
            }
            // An absolute qrc address fails here even if its page exists, because links between
            // pages have to be written relative.
            if (!link.isRelative() || ClassifyHelpLink(page, link) != THelpLinkTarget::HelpPage) {
                dead << written + QStringLiteral(" (not relative)");
                continue;
            }
            // Resolves the link as a browser would: Introduction.htm#formats on any page gives
            // qrc:/help/Introduction.htm#formats. The file :/help/Introduction.htm must then open
            // and contain name="formats".
            const QUrl target = page.resolved(link);
            QFile file(ResourcePath(target));
            if (!file.open(QIODevice::ReadOnly)) {
                dead << written;
                continue;
            }
            const QString fragment = target.fragment();
            // Looks for the name attribute only; a place marked with id alone counts as missing.
            if (!fragment.isEmpty()
                && !QString::fromUtf8(file.readAll()).contains(QStringLiteral("name=\"%1\"").arg(fragment))) {
                dead << written + QStringLiteral(" (no such place)");
            }
        }
        // Failures are collected and joined, so one run names every dead link on the page instead
        // of stopping at the first.
        QVERIFY2(dead.isEmpty(), qPrintable(dead.join(QStringLiteral(", "))));
        // Also guards the check above, which would pass without testing anything if the pattern
        // matched nothing.
        QVERIFY2(count > 1, "a page links to its stylesheet and at least one other page");
    }

    void showHelpOpensAndReusesTheWindow()
    {
        // The help window becomes a child of this widget, so it is destroyed with it when the test
        // returns and is not left for the next test.
        QWidget parent;
        parent.show();
        TFormHelp* help = ShowHelp(&parent, QStringLiteral("Test_Digest"));
        QVERIFY(help != nullptr);
        QVERIFY(help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(help->parentWidget(), &parent);
        QCOMPARE(help->windowTitle(), QStringLiteral("Corvane Help"));
        QCOMPARE(corva::test::Find<QTextBrowser>(*help, "Browser")->objectName(), QStringLiteral("Browser"));
        QCOMPARE(help->CurrentTopic(), QStringLiteral("Test_Digest"));
        QCOMPARE(
            corva::test::Find<QTextBrowser>(*help, "Browser")->source(), HelpTopicUrl(QStringLiteral("Test_Digest")));
        QCOMPARE(corva::test::Find<QTextBrowser>(*help, "Browser")->documentTitle(),
            QStringLiteral("Corvane Help: Test Digest"));

        // The same pointer must come back: a second request changes the page in the open window
        // and does not open another.
        QCOMPARE(ShowHelp(&parent, QStringLiteral("Benchmark")), help);
        QCOMPARE(help->CurrentTopic(), QStringLiteral("Benchmark"));
        QVERIFY(
            corva::test::Find<QTextBrowser>(*help, "Browser")->toPlainText().contains(QStringLiteral("Computed Hash")));

        // The tool bar walks the pages shown.
        QVERIFY(corva::test::Find<QAction>(*help, "ActionBack")->isEnabled());
        // Two pages have been shown, Test_Digest and then Benchmark, so one step back gives the
        // first and one step forward the second again.
        corva::test::Find<QAction>(*help, "ActionBack")->trigger();
        QCOMPARE(help->CurrentTopic(), QStringLiteral("Test_Digest"));
        QVERIFY(corva::test::Find<QAction>(*help, "ActionForward")->isEnabled());
        corva::test::Find<QAction>(*help, "ActionForward")->trigger();
        QCOMPARE(help->CurrentTopic(), QStringLiteral("Benchmark"));
        corva::test::Find<QAction>(*help, "ActionContents")->trigger();
        QCOMPARE(help->CurrentTopic(), QStringLiteral("Introduction"));
    }

    // The report font named is this computer's, whatever platform it is.
    void settingsPageNamesThisComputersReportFont()
    {
        QWidget parent;
        parent.show();
        TFormHelp* help = ShowHelp(&parent, QStringLiteral("Settings"));
        QVERIFY(help != nullptr);
        // The colon is part of the text looked for, so a longer font name that merely begins with
        // the expected one does not pass. A failure prints the whole page.
        QVERIFY2(corva::test::Find<QTextBrowser>(*help, "Browser")
                     ->toPlainText()
                     .contains(QStringLiteral("On this computer Corvane starts with ") + corva::DefaultReportFontName()
                         + u':'),
            qPrintable(corva::test::Find<QTextBrowser>(*help, "Browser")->toPlainText()));
    }

    void stylesheetApplies()
    {
        QWidget parent;
        TFormHelp* help = ShowHelp(&parent, QStringLiteral("Introduction"));
        // The page's words would show even without its stylesheet, so the test has to look at the
        // formatting. It searches for the first level 1 heading and ends with an invalid block if
        // there is none.
        QTextBlock block = corva::test::Find<QTextBrowser>(*help, "Browser")->document()->firstBlock();
        while (block.isValid() && block.blockFormat().headingLevel() != 1) {
            block = block.next();
        }
        QVERIFY(block.isValid());
        // Reads the colour from the heading's first run of text, as the style rules left it in the
        // document.
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(QStringLiteral("#1f3f6f")));
    }

    void unknownTopic_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("shownTopic");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << QStringLiteral("No_Such_Topic") << QStringLiteral("No_Such_Topic") << NotAvailable;
        // In an address, # would start a fragment and ? a query. The topic must still come back
        // from CurrentTopic() whole.
        QTest::newRow("url characters") << QStringLiteral("a#b?c d") << QStringLiteral("a#b?c d") << NotAvailable;
        // The note must show the tags as characters. Taken as HTML, they would vanish from the
        // plain text, leaving only x, and the check for shownTopic would fail.
        QTest::newRow("markup") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>") << NotAvailable;
        // An empty topic is no error: the contents page appears, without the note.
        QTest::newRow("empty gives the contents")
            << QString() << QStringLiteral("Introduction") << QStringLiteral("Corvane computes checksums");
    }

    void unknownTopic()
    {
        QFETCH(QString, topic);
        QFETCH(QString, shownTopic);
        QFETCH(QString, text);
        QWidget parent;
        TFormHelp* help = ShowHelp(&parent, topic);
        QCOMPARE(help->CurrentTopic(), shownTopic);
        QVERIFY2(corva::test::Find<QTextBrowser>(*help, "Browser")->toPlainText().contains(text),
            qPrintable(corva::test::Find<QTextBrowser>(*help, "Browser")->toPlainText()));
        // The note leads back to the contents.
        if (text == NotAvailable) {
            QVERIFY(corva::test::Find<QTextBrowser>(*help, "Browser")->toPlainText().contains(shownTopic));
            // Emits what QTextBrowser emits on a click, with the first link of the note as its
            // target, so the window handles it as it would a real click.
            Q_EMIT corva::test::Find<QTextBrowser>(*help, "Browser")
                ->anchorClicked(QUrl(FirstLink(*corva::test::Find<QTextBrowser>(*help, "Browser")->document())));
            QCOMPARE(help->CurrentTopic(), QStringLiteral("Introduction"));
        }
    }

    // Every row starts on the Settings page. "Settings" as topicAfter therefore means the window
    // stayed put, and an empty "opened" means nothing was passed to the desktop.
    void linkClick_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("topicAfter");
        QTest::addColumn<QString>("opened");
        QTest::newRow("page") << QStringLiteral("Create_Digest.htm") << QStringLiteral("Create_Digest") << QString();
        // The fragment is a place on the page and not part of the topic's name.
        QTest::newRow("place on a page") << QStringLiteral("Introduction.htm#formats") << QStringLiteral("Introduction")
                                         << QString();
        // The missing page still becomes the current topic, unlike the refused links below, which
        // leave the page unchanged.
        QTest::newRow("missing page") << QStringLiteral("Gone.htm") << QStringLiteral("Gone") << QString();
        QTest::newRow("web") << QStringLiteral("https://corvane.example.org") << QStringLiteral("Settings")
                             << QStringLiteral("https://corvane.example.org");
        QTest::newRow("mail") << QStringLiteral("mailto:help@corvane.example.org") << QStringLiteral("Settings")
                              << QStringLiteral("mailto:help@corvane.example.org");
        // Neither shown nor opened: the topic stays, and the recorder, which handles the file
        // scheme too, must remain empty.
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname") << QStringLiteral("Settings")
                                    << QString();
        QTest::newRow("other resource") << QStringLiteral("qrc:/other/page.htm") << QStringLiteral("Settings")
                                        << QString();
    }

    void linkClick()
    {
        QFETCH(QString, link);
        QFETCH(QString, topicAfter);
        QFETCH(QString, opened);
        QWidget parent;
        TFormHelp* help = ShowHelp(&parent, QStringLiteral("Settings"));
        Q_EMIT corva::test::Find<QTextBrowser>(*help, "Browser")->anchorClicked(QUrl(link));
        QCOMPARE(help->CurrentTopic(), topicAfter);
        // Compares the whole list, so an address opened twice fails just as one not opened at all.
        const QList<QUrl> expected = opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)};
        QCOMPARE(FRecorder.Opened, expected);
    }

    // A modal dialog blocks every other window: the help window moves to the
    // window asking for it, and goes with its owner.
    void helpMovesToTheWindowAsking()
    {
        QWidget main;
        main.show();
        // A QPointer turns null when its object is deleted, which lets the test ask below whether
        // the window is gone without touching freed memory.
        QPointer<TFormHelp> help = ShowHelp(&main, QStringLiteral("Introduction"));
        {
            // Lives only in this inner block. At the closing brace the dialog is destroyed, and
            // the help window, by then its child, goes with it.
            QDialog settings(&main);
            settings.show();
            QCOMPARE(ShowHelp(&settings, QStringLiteral("Settings")), help.data());
            QCOMPARE(help->parentWidget(), &settings);
            QVERIFY(help->isVisible());
            QCOMPARE(help->CurrentTopic(), QStringLiteral("Settings"));
            // Asked from inside the help window: it stays where it is.
            QCOMPARE(
                ShowHelp(corva::test::Find<QTextBrowser>(*help, "Browser"), QStringLiteral("Benchmark")), help.data());
            // The request came from a widget inside the help window. Taking that as the new parent
            // would make the window a child of its own contents.
            QCOMPARE(help->parentWidget(), &settings);
        }
        QVERIFY(help.isNull());
        // The earlier window is deleted by now, so ShowHelp() has to create a new one and must not
        // return the old pointer.
        TFormHelp* again = ShowHelp(&main, QStringLiteral("Test_Digest"));
        QVERIFY(again != nullptr);
        QCOMPARE(again->parentWidget(), &main);
        QCOMPARE(again->CurrentTopic(), QStringLiteral("Test_Digest"));
    }

    void withoutOwnerTheWindowGoesWhenClosed()
    {
        // The test is about a request with no window to belong to, so it is skipped rather than
        // failed when some window of the program is active.
        if (QApplication::activeWindow() != nullptr) {
            QSKIP("another window is active");
        }
        QPointer<TFormHelp> help = ShowHelp(nullptr, QStringLiteral("Benchmark"));
        QVERIFY(!help.isNull());
        QCOMPARE(help->parentWidget(), nullptr);
        help->close();
        // A deletion put off with deleteLater() waits for the event loop, which does not run here.
        // This call delivers such deletions at once, for all objects; without it the pointer could
        // still be set at the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(help.isNull());
    }
};

// Supplies main() with a QApplication, which must exist before any widget is created.
QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
