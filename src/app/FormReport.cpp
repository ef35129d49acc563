/*
 * Collects text lines, shows them in a read-only view and copies them to the clipboard.
 * BeginReport or BeginLicence opens a batch, AddLine and AddLines fill FPendingLines, and
 * EndReport puts the first part in the view; zero-delay timers then append the rest part by part
 * through LoadNextPart. FBatch and FPendingLines together tell the stage: lines pending with no
 * batch open mean a load under way, so a new batch or a clear stops it. Outside a batch, added
 * lines go straight to the view.
 */
#include "app/FormReport.h"

#include "widgets/MessageLayer.h"
#include "widgets/ThemedIcon.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corva {

TFormReport::TFormReport(QWidget* parent)
    : QDialog(parent)
    , ToolBarReport(new QToolBar(this))
    , ToolButtonCopy(nullptr)
    , ToolButtonCopyAll(nullptr)
    , ActionCopySelected(
          new QAction(ThemedIcon(QStringLiteral("edit-copy"), QStringLiteral("ui/copy")), QStringLiteral("Copy"), this))
    , ActionCopyAll(new QAction(ThemedIcon(QStringLiteral("edit-select-all"), QStringLiteral("ui/copy-all")),
          QStringLiteral("Copy All"), this))
    , TextReport(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("FormReport"));
    setWindowTitle(QStringLiteral("Corvane Report"));
    setSizeGripEnabled(true);
    // No "?" button: the window has nothing to explain.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    ActionCopySelected->setObjectName(QStringLiteral("ActionCopySelected"));
    ActionCopySelected->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionCopySelected->setToolTip(QStringLiteral("Copy"));
    ActionCopySelected->setStatusTip(QStringLiteral("Copy Selected Text to Clipboard"));
    ActionCopyAll->setObjectName(QStringLiteral("ActionCopyAll"));
    ActionCopyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    ActionCopyAll->setToolTip(QStringLiteral("Copy All"));
    ActionCopyAll->setStatusTip(QStringLiteral("Copy All to Clipboard"));
    // The shortcuts work wherever the focus is inside the window.
    addAction(ActionCopySelected);
    addAction(ActionCopyAll);

    ToolBarReport->setObjectName(QStringLiteral("ToolBarReport"));
    ToolBarReport->setMovable(false);
    ToolBarReport->setFloatable(false);
    ToolBarReport->setIconSize(QSize(24, 24));
    ToolBarReport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBarReport->addAction(ActionCopySelected);
    ToolBarReport->addAction(ActionCopyAll);
    // The tool bar makes these buttons itself, so they can be fetched only after addAction; the
    // cast gives null for a widget of another class, hence the checks below.
    ToolButtonCopy = qobject_cast<QToolButton*>(ToolBarReport->widgetForAction(ActionCopySelected));
    ToolButtonCopyAll = qobject_cast<QToolButton*>(ToolBarReport->widgetForAction(ActionCopyAll));
    for (QToolButton* button : {ToolButtonCopy, ToolButtonCopyAll}) {
        if (button)
            button->setMinimumSize(80, 30);
    }
    if (ToolButtonCopy)
        ToolButtonCopy->setObjectName(QStringLiteral("ToolButtonCopy"));
    if (ToolButtonCopyAll)
        ToolButtonCopyAll->setObjectName(QStringLiteral("ToolButtonCopyAll"));

    TextReport->setObjectName(QStringLiteral("TextReport"));
    TextReport->setReadOnly(true);
    TextReport->setUndoRedoEnabled(false);
    RestoreReportLayout();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBarReport);
    layout->addWidget(TextReport, 1);

    resize(568, 400);

    ConnectEvents();
    ActionCopySelectedUpdate();
    FormCreate();
}

void TFormReport::FormCreate()
{
    UseSystemFont(this);
    if (parentWidget())
        setWindowIcon(parentWidget()->window()->windowIcon());
}

void TFormReport::ConnectEvents()
{
    connect(ActionCopySelected, &QAction::triggered, this, &TFormReport::ActionCopySelectedExecute);
    connect(ActionCopyAll, &QAction::triggered, this, &TFormReport::ActionCopyAllExecute);
    connect(TextReport, &QPlainTextEdit::selectionChanged, this, &TFormReport::ActionCopySelectedUpdate);
}

void TFormReport::ActionCopySelectedExecute()
{
    if (TextReport->textCursor().hasSelection())
        TextReport->copy();
}

void TFormReport::ActionCopySelectedUpdate()
{
    ActionCopySelected->setEnabled(TextReport->textCursor().hasSelection());
}

void TFormReport::ActionCopyAllExecute()
{
    // All means the lines still to come too.
    FinishLoading();
    // The user's selection, caret and view are the same afterwards.
    const QTextCursor saved = TextReport->textCursor();
    const int horizontal = TextReport->horizontalScrollBar()->value();
    const int vertical = TextReport->verticalScrollBar()->value();
    TextReport->selectAll();
    TextReport->copy();
    TextReport->setTextCursor(saved);
    // Scroll positions come back last, as setting the cursor may scroll the view to the caret.
    TextReport->horizontalScrollBar()->setValue(horizontal);
    TextReport->verticalScrollBar()->setValue(vertical);
}

// Also undoes the word wrap and the hidden horizontal bar of BeginLicence. The font stays, since
// BeginReport sets its own.
void TFormReport::RestoreReportLayout()
{
    TextReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TextReport->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// FBatch stays as it is: a clear inside a batch empties it but leaves it open. A timer still
// waiting finds no pending lines and ends.
void TFormReport::ClearReport()
{
    FPendingLines.clear();
    FLoadedLines = 0;
    TextReport->clear();
}

void TFormReport::BeginBatch()
{
    ClearReport();
    FBatch = true;
}

void TFormReport::BeginReport(const QString& fontName, int fontSize)
{
    RestoreReportLayout();
    QFont font(fontName);
    if (fontSize > 0)
        font.setPointSize(fontSize);
    TextReport->setFont(font);
    BeginBatch();
}

void TFormReport::BeginLicence(const QFont& font)
{
    TextReport->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TextReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextReport->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TextReport->setFont(font);
    BeginBatch();
}

void TFormReport::AddLine(const QString& line)
{
    if (FBatch)
        FPendingLines.append(line);
    else
        TextReport->appendPlainText(line);
}

void TFormReport::AddLines(const QStringList& lines)
{
    if (FBatch)
        FPendingLines.append(lines);
    else
        TextReport->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TFormReport::EndReport()
{
    // A second call would otherwise replace the view's text by the pending list, which is empty
    // once a report has loaded.
    if (!FBatch)
        return;
    FBatch = false;
    // One document build instead of one per line: long digests fill quickly.
    FLoadedLines = std::min(FPendingLines.size(), LoadPartLines);
    TextReport->setUpdatesEnabled(false);
    TextReport->setPlainText(FPendingLines.mid(0, FLoadedLines).join(QLatin1Char('\n')));
    TextReport->setUpdatesEnabled(true);
    TextReport->moveCursor(QTextCursor::Start);
    ActionCopySelectedUpdate();
    // With 50,000 lines the first 20,000 are in now, and two timers add 20,000 and 10,000. With
    // 20,000 or fewer the report is complete here, and emptying the list makes IsLoading false.
    if (FLoadedLines == FPendingLines.size()) {
        FPendingLines.clear();
        return;
    }
    LoadLater();
}

// The dialog is the timer's context object, so a timer still waiting when the dialog is destroyed
// does not run. Each timer loads one part and starts the next, which leaves room for input and
// painting in between.
void TFormReport::LoadLater()
{
    // Each part after the window has handled what came in meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (LoadNextPart()) {
            LoadLater();
        }
    });
}

bool TFormReport::LoadNextPart()
{
    // A report begun or cleared meanwhile has taken the lines over.
    if (FBatch || FPendingLines.isEmpty()) {
        return false;
    }
    const qsizetype end = std::min(FPendingLines.size(), FLoadedLines + LoadPartLines);
    // A cursor of its own: the user's caret and selection stay as they are.
    QTextCursor cursor(TextReport->document());
    cursor.movePosition(QTextCursor::End);
    // join puts breaks only between lines, so the text so far ends without one; the leading break
    // keeps this part's first line from running on from the last line shown.
    cursor.insertText(QLatin1Char('\n') + FPendingLines.mid(FLoadedLines, end - FLoadedLines).join(QLatin1Char('\n')));
    FLoadedLines = end;
    if (FLoadedLines < FPendingLines.size()) {
        return true;
    }
    // The empty list marks the load as finished, for IsLoading and for a timer that fires after
    // FinishLoading has done its work.
    FPendingLines.clear();
    FLoadedLines = 0;
    return false;
}

// Runs the timers' steps in one go, without returning to the event loop. In an open batch
// LoadNextPart returns false at once, so the collected lines wait for EndReport.
void TFormReport::FinishLoading()
{
    while (LoadNextPart()) { }
}

int TFormReport::ShowModal()
{
    return exec();
}

void AddDigestItems(TFormReport& report, const QStringList& items)
{
    if (items.isEmpty()) {
        return;
    }
    // The header item carries three lines, each with its line end.
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        // An item "a\r\nb\r\nc\r\n" splits into a, b, c and an empty string, so an empty line
        // follows the header; an item without a line end gives one line.
        report.AddLines(items[i].split(QStringLiteral("\r\n")));
    }
    // A single item skips the loop and comes out as the footer, after the empty line.
    report.AddLine(QString());
    report.AddLine(items.last());
}

} // namespace corva
