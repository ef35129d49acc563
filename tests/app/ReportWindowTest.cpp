/*
 * Drives the report window through its public calls and checks what reaches the text control, the
 * copy actions and the clipboard. Text goes in as a batch, from a Begin call through the Add calls
 * to EndReport, and is read back from controls found by object name. The form and the clipboard
 * text are the shared state, and init() sets both anew before a test row runs. Tests that measure
 * wrapping or send keys first show and activate the window, because layout and shortcuts depend on
 * it.
 */
#include "app/FormReport.h"
#include "support/FindControl.h"

#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using corva::TFormReport;

namespace {

// Being non-empty, this text tells a clipboard nobody touched from one that was overwritten with
// an empty string.
const QString Sentinel = QStringLiteral("clipboard before");

QString ClipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Both offsets count characters from the start of the document, with one for each line end. An
// anchor above the position gives a backward selection, and equal values leave a bare caret.
void Select(QPlainTextEdit* memo, int anchor, int position)
{
    QTextCursor cursor(memo->document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    // The cursor above is a separate object, so the control shows nothing of the selection until
    // it is handed back here.
    memo->setTextCursor(cursor);
}

// A block is one line of the report, while its layout counts the rows it takes on screen: 1 means
// unwrapped. The tests call this after showing the window, so that the text has been laid out for
// a real width.
int FirstBlockLineCount(QPlainTextEdit* memo)
{
    return memo->document()->firstBlock().layout()->lineCount();
}

} // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFormReport> FForm;

    // Runs one complete batch. A list longer than LoadPartLines is still loading when this
    // returns.
    void Fill(const QStringList& lines)
    {
        FForm->BeginReport(QStringLiteral("Courier New"), 10);
        FForm->AddLines(lines);
        FForm->EndReport();
    }

    // Gives false when the window does not become active before the wait times out. Callers check
    // that with QVERIFY, since key shortcuts would not be matched in an inactive window.
    bool ShowAndActivate()
    {
        FForm->show();
        FForm->activateWindow();
        return QTest::qWaitForWindowActive(FForm.get());
    }

private Q_SLOTS:
    void init()
    {
        FForm = std::make_unique<TFormReport>();
        // The clipboard outlives the form, so text copied by an earlier row would otherwise still
        // be there.
        QGuiApplication::clipboard()->setText(Sentinel);
    }

    void cleanup() { FForm.reset(); }

    void fillingReplacesTheReport()
    {
        // The old text and its size of 10 would show up below if the second batch failed to
        // replace either of them.
        Fill({QStringLiteral("old")});
        FForm->BeginReport(QStringLiteral("Courier New"), 11);
        FForm->AddLine(QStringLiteral("first"));
        // Single lines and lists may be mixed in one batch and keep their order. The empty string
        // becomes an empty line, hence the two line feeds in the expected text.
        FForm->AddLines({QString(), QStringLiteral("third")});
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->toPlainText(),
            QString()); // nothing shows until the batch ends
        FForm->EndReport();

        QCOMPARE(
            corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->toPlainText(), QStringLiteral("first\n\nthird"));
        QCOMPARE(
            corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->font().pointSize(), 11);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->isReadOnly());
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->textCursor().position(), 0);
    }

    // A long report shows its first part at once and the rest while the
    // window answers: the caret stays where the user put it, Copy All takes
    // every line even before the rest has come, and a report filled
    // meanwhile gets nothing of the earlier one.
    void longReportComesInPartsAndMissesNoLine()
    {
        QStringList lines;
        // Two parts and five lines over, so the first part cannot hold the report and the line
        // count is no multiple of the part size.
        const qsizetype count = 2 * TFormReport::LoadPartLines + 5;
        for (qsizetype i = 0; i < count; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        const QString all = lines.join(QLatin1Char('\n'));
        Fill(lines);
        // No event may be processed between Fill() and these two checks, as the remaining lines
        // arrive while events run.
        QVERIFY(FForm->IsLoading());
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->document()->blockCount(),
            TFormReport::LoadPartLines);
        Select(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), 2, 5);
        QTRY_VERIFY(!FForm->IsLoading());
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->toPlainText(), all);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->textCursor().anchor(), 2);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->textCursor().position(), 5);

        Fill(lines);
        // Triggered before any event runs, so the control has only its first part. Copying must
        // still yield the full text, and it also ends the loading.
        corva::test::Find<QAction>(*FForm, "ActionCopyAll")->trigger();
        QCOMPARE(ClipboardText(), all);
        QVERIFY(!FForm->IsLoading());

        Fill(lines);
        Fill({QStringLiteral("short")});
        // Gives a leftover step of the interrupted load time to run. Had it survived the second
        // Fill(), its lines would now follow "short".
        QTest::qWait(50);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->toPlainText(), QStringLiteral("short"));
    }

    void copyFollowsSelection_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("action") << false;
        QTest::newRow("Ctrl+C") << true;
    }

    void copyFollowsSelection()
    {
        QFETCH(bool, byKey);
        Fill({QStringLiteral("alpha beta"), QStringLiteral("gamma")});
        QVERIFY(ShowAndActivate());
        corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->setFocus();
        const auto copy = [&] {
            if (byKey)
                QTest::keyClick(
                    corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), Qt::Key_C, Qt::ControlModifier);
            else
                corva::test::Find<QAction>(*FForm, "ActionCopySelected")->trigger();
        };

        // Without a selection the action is disabled, and trigger() on a disabled action does
        // nothing. Ctrl+C must leave the clipboard alone as well.
        QVERIFY(!corva::test::Find<QAction>(*FForm, "ActionCopySelected")->isEnabled());
        copy();
        QCOMPARE(ClipboardText(), Sentinel);

        // "alpha beta" takes offsets 0 to 9, its line end 10 and "gamma" 11 to 15, so 6 to 16
        // covers both words.
        Select(
            corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), 6, 16); // "beta" to "gamma", across the line end
        QVERIFY(corva::test::Find<QAction>(*FForm, "ActionCopySelected")->isEnabled());
        copy();
        // QTextCursor::selectedText() separates blocks with U+2029, whereas the clipboard must
        // hold an ordinary line feed.
        QCOMPARE(ClipboardText(), QStringLiteral("beta\ngamma"));

        Select(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), 3, 3);
        QVERIFY(!corva::test::Find<QAction>(*FForm, "ActionCopySelected")->isEnabled());
    }

    void copyAllKeepsSelection_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("caret only") << 4 << 4 << false;
        QTest::newRow("forward selection") << 2 << 9 << false;
        // Selects the same text as the row before, but with the caret in front. Restoring only the
        // start and end of the selection would swap the two and fail here.
        QTest::newRow("backward selection") << 9 << 2 << false;
        QTest::newRow("Ctrl+Shift+C") << 9 << 2 << true;
    }

    void copyAllKeepsSelection()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(bool, byKey);
        Fill({QStringLiteral("line one"), QStringLiteral("line two"), QStringLiteral("line three")});
        QVERIFY(ShowAndActivate());
        corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->setFocus();
        Select(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), anchor, position);

        if (byKey)
            QTest::keyClick(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport"), Qt::Key_C,
                Qt::ControlModifier | Qt::ShiftModifier);
        else
            corva::test::Find<QAction>(*FForm, "ActionCopyAll")->trigger();

        QCOMPARE(ClipboardText(), QStringLiteral("line one\nline two\nline three"));
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->textCursor().anchor(), anchor);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->textCursor().position(), position);
        // Copy All must leave the other action in step with the selection: disabled for the
        // caret-only row, enabled for the rest.
        QCOMPARE(corva::test::Find<QAction>(*FForm, "ActionCopySelected")->isEnabled(), anchor != position);
    }

    void longLineScrollsInsteadOfWrapping()
    {
        Fill({QString(2000, QLatin1Char('x')), QStringLiteral("short")});
        QVERIFY(ShowAndActivate());

        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->horizontalScrollBarPolicy()
            != Qt::ScrollBarAlwaysOff);
        QCOMPARE(FirstBlockLineCount(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")), 1);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->horizontalScrollBar()->maximum() > 0);
    }

    void licenceWrapsThenReportLayoutReturns_data()
    {
        QTest::addColumn<bool>("byNextReport");
        QTest::newRow("restored explicitly") << false;
        QTest::newRow("next report") << true;
    }

    void licenceWrapsThenReportLayoutReturns()
    {
        QFETCH(bool, byNextReport);
        // The spaces give 299 places to wrap, in a line of 1499 characters.
        const QString longLine = QStringList(300, QStringLiteral("word")).join(QLatin1Char(' '));
        QFont mainFont(QStringLiteral("Sans Serif"));
        mainFont.setPointSize(13);
        FForm->BeginLicence(mainFont);
        FForm->AddLine(longLine);
        FForm->EndReport();
        QVERIFY(ShowAndActivate());

        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->horizontalScrollBarPolicy(),
            Qt::ScrollBarAlwaysOff);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->verticalScrollBarPolicy()
            != Qt::ScrollBarAlwaysOff);
        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->font().pointSize(), 13);
        QVERIFY(FirstBlockLineCount(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")) > 1);

        // Either way must lead to the same layout. In the first, BeginReport inside Fill() has to
        // undo the licence settings by itself.
        if (byNextReport)
            Fill({longLine});
        else
            FForm->RestoreReportLayout();

        QCOMPARE(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->horizontalScrollBarPolicy()
            != Qt::ScrollBarAlwaysOff);
        QVERIFY(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")->verticalScrollBarPolicy()
            != Qt::ScrollBarAlwaysOff);
        QCOMPARE(FirstBlockLineCount(corva::test::Find<QPlainTextEdit>(*FForm, "TextReport")), 1);
    }
};

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
