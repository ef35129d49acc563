// The report window: the one viewer for text results and the licence, with
// copying of the selection or of everything.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QFont;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

namespace corva {

class TFormReport : public QDialog {
    Q_OBJECT

public:
    // parent is the main window: its icon is taken over and the window centres on it.
    explicit TFormReport(QWidget* parent = nullptr);

    // Filling a report: BeginReport, AddLine/AddLines, EndReport, then
    // ShowModal. Lines appear in the memo at EndReport; a long report's
    // first part at once and the rest in parts while the window answers
    // (IsLoading), since laying out a million lines takes seconds.
    void BeginReport(const QString& fontName, int fontSize);
    // The licence: word wrap, the given (main window's) font, vertical scroll
    // bar only, until RestoreReportLayout or the next BeginReport.
    void BeginLicence(const QFont& font);
    void AddLine(const QString& line);
    void AddLines(const QStringList& lines);
    void EndReport();
    // Clears the memo, including lines of a batch not yet ended.
    void ClearReport();
    void RestoreReportLayout();
    // Parts of a long report not yet in the memo.
    bool IsLoading() const { return !FPendingLines.isEmpty() && !FBatch; }
    // Puts the rest of a long report in the memo now.
    void FinishLoading();
    // The lines a report puts in the memo at once, and in each later part.
    static constexpr qsizetype LoadPartLines = 20000;

    // Shows the window modally; returns when the user closes it.
    int ShowModal();

private:
    QToolBar* ToolBarReport;
    QToolButton* ToolButtonCopy;
    QToolButton* ToolButtonCopyAll;
    QAction* ActionCopySelected;
    QAction* ActionCopyAll;
    QPlainTextEdit* TextReport;

    void FormCreate();
    void ConnectEvents();
    void BeginBatch();

    void ActionCopySelectedExecute();
    void ActionCopySelectedUpdate();
    void ActionCopyAllExecute();

    // Appends the next part of a long report; false once none is left.
    bool LoadNextPart();
    void LoadLater();

    QStringList FPendingLines;
    qsizetype FLoadedLines = 0;
    bool FBatch = false;
};

// A digest as the report shows it, from the items EmitDigest hands out: the
// header's lines, the entries, an empty line and the footer.
void AddDigestItems(TFormReport& report, const QStringList& items);

} // namespace corva
