/*
 * Shows a long text in a read-only window and lets the user copy the selection or the whole of it.
 * A caller starts with BeginReport or BeginLicence, hands over text with AddLine and AddLines,
 * closes with EndReport and then calls ShowModal. Between begin and end the lines gather in
 * FPendingLines; EndReport puts the first part into Memo1, and a zero-delay timer adds the rest
 * part by part, with FLoadedLines marking how far it has come. Lines added outside a batch go
 * straight to the memo.
 */
#include "app/Corvane_Report.h"

#include "widgets/MessageLayer.h"
#include "widgets/ProgramIcon.h"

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
    , ToolBar1(new QToolBar(this))
    , ToolButton1(nullptr)
    , ToolButton2(nullptr)
    , ActionCopySelected(
          new QAction(ThemedIcon(QStringLiteral("edit-copy"), QStringLiteral("ui/copy")), QStringLiteral("Copy"), this))
    , ActionCopyAll(new QAction(ThemedIcon(QStringLiteral("edit-select-all"), QStringLiteral("ui/copy-all")),
          QStringLiteral("Copy All"), this))
    , Memo1(new QPlainTextEdit(this))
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

    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->addAction(ActionCopySelected);
    ToolBar1->addAction(ActionCopyAll);
    // The tool bar makes these buttons in addAction, so they can only be fetched afterwards. The
    // cast gives null for a widget of another class, hence the checks below.
    ToolButton1 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActionCopySelected));
    ToolButton2 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActionCopyAll));
    for (QToolButton* button : {ToolButton1, ToolButton2}) {
        if (button)
            button->setMinimumSize(80, 30);
    }
    if (ToolButton1)
        ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    if (ToolButton2)
        ToolButton2->setObjectName(QStringLiteral("ToolButton2"));

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setUndoRedoEnabled(false);
    RestoreReportLayout();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Memo1, 1);

    resize(568, 400);

    ConnectEvents();
    // selectionChanged has not fired yet, so the first state of Copy is set by hand: with nothing
    // selected it starts disabled.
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
    connect(Memo1, &QPlainTextEdit::selectionChanged, this, &TFormReport::ActionCopySelectedUpdate);
}

void TFormReport::ActionCopySelectedExecute()
{
    if (Memo1->textCursor().hasSelection())
        Memo1->copy();
}

void TFormReport::ActionCopySelectedUpdate()
{
    ActionCopySelected->setEnabled(Memo1->textCursor().hasSelection());
}

// Works by selecting the whole text for a moment, since copy() takes just the selection. The
// scroll bars are put back last because setting the cursor can move the view.
void TFormReport::ActionCopyAllExecute()
{
    // All means the lines still to come too.
    FinishLoading();
    // The user's selection, caret and view are the same afterwards.
    const QTextCursor saved = Memo1->textCursor();
    const int horizontal = Memo1->horizontalScrollBar()->value();
    const int vertical = Memo1->verticalScrollBar()->value();
    Memo1->selectAll();
    Memo1->copy();
    Memo1->setTextCursor(saved);
    Memo1->horizontalScrollBar()->setValue(horizontal);
    Memo1->verticalScrollBar()->setValue(vertical);
}

void TFormReport::RestoreReportLayout()
{
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Dropping the pending lines also ends a load in progress: the timer's next LoadNextPart finds the
// list empty and does not go on.
void TFormReport::ClearReport()
{
    FPendingLines.clear();
    FLoadedLines = 0;
    Memo1->clear();
}

void TFormReport::BeginBatch()
{
    ClearReport();
    FBatch = true;
}

// The layout is reset first, as a licence shown before may have left wrapping on. A size of 0 or
// less keeps the default size of the font.
void TFormReport::BeginReport(const QString& fontName, int fontSize)
{
    RestoreReportLayout();
    QFont font(fontName);
    if (fontSize > 0)
        font.setPointSize(fontSize);
    Memo1->setFont(font);
    BeginBatch();
}

// Wraps to the width of the window, so no horizontal scroll bar is needed. This layout stays until
// RestoreReportLayout or BeginReport replaces it.
void TFormReport::BeginLicence(const QFont& font)
{
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setFont(font);
    BeginBatch();
}

// In a batch one call makes one entry, even if the text holds line breaks, and parts are measured
// in entries. A licence passed as a single string is therefore loaded in one go.
void TFormReport::AddLine(const QString& line)
{
    if (FBatch)
        FPendingLines.append(line);
    else
        Memo1->appendPlainText(line);
}

void TFormReport::AddLines(const QStringList& lines)
{
    if (FBatch)
        FPendingLines.append(lines);
    else
        Memo1->appendPlainText(lines.join(QLatin1Char('\n')));
}

// With no batch open this does nothing, so a second call changes nothing. If LoadPartLines were
// 1000, a report of 2500 lines would show 1000 here and get 1000 and then 500 from the timer.
void TFormReport::EndReport()
{
    if (!FBatch)
        return;
    // Cleared before LoadLater is reached, because LoadNextPart refuses to load while a batch is
    // open.
    FBatch = false;
    // One document build instead of one per line: long digests fill quickly.
    FLoadedLines = std::min(FPendingLines.size(), LoadPartLines);
    Memo1->setUpdatesEnabled(false);
    Memo1->setPlainText(FPendingLines.mid(0, FLoadedLines).join(QLatin1Char('\n')));
    Memo1->setUpdatesEnabled(true);
    Memo1->moveCursor(QTextCursor::Start);
    ActionCopySelectedUpdate();
    if (FLoadedLines == FPendingLines.size()) {
        FPendingLines.clear();
        return;
    }
    LoadLater();
}

void TFormReport::LoadLater()
{
    // Each part after the window has handled what came in meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (LoadNextPart()) {
            LoadLater();
        }
    });
}

// Appends the lines from FLoadedLines to the end of the next part; true means more remain. The
// line break put in front ends the last loaded line, or the first new one would run on from it.
bool TFormReport::LoadNextPart()
{
    // A report begun or cleared meanwhile has taken the lines over.
    if (FBatch || FPendingLines.isEmpty()) {
        return false;
    }
    const qsizetype end = std::min(FPendingLines.size(), FLoadedLines + LoadPartLines);
    // A cursor of its own: the user's caret and selection stay as they are.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + FPendingLines.mid(FLoadedLines, end - FLoadedLines).join(QLatin1Char('\n')));
    FLoadedLines = end;
    if (FLoadedLines < FPendingLines.size()) {
        return true;
    }
    FPendingLines.clear();
    FLoadedLines = 0;
    return false;
}

// A timer shot still pending after this finds no lines left and stops by itself.
void TFormReport::FinishLoading()
{
    while (LoadNextPart()) { }
}

int TFormReport::ShowModal()
{
    return exec();
}

// Puts an empty line before the last item. Splitting "a\r\nb\r\nc\r\n" gives a, b, c and an empty
// string, so the header is followed by a blank line as well.
void AddDigestItems(TFormReport& report, const QStringList& items)
{
    if (items.isEmpty()) {
        return;
    }
    // The header item carries three lines, each with its line end.
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        report.AddLines(items[i].split(QStringLiteral("\r\n")));
    }
    report.AddLine(QString());
    report.AddLine(items.last());
}

} // namespace corva
