// The Create Digest page: hashes every file of a folder tree with the chosen
// method and writes the digest file and/or shows its lines in the report
// window.
#pragma once

#include "app/TaskPage.h"
#include "pipeline/DigestRuns.h"

#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace corva {

class TFrameProgress;
struct TDigestOptions;

// State of one Create Digest run.
struct TCreateDigestWork {
    // Taken when the run starts, so the run never depends on controls.
    int Choice = 0;
    bool Output = false;
    bool FullPaths = false;
    QString OutputFileName;
    QStringList Items; // the digest's lines, for the report
    // Last, so that it goes first: its threads fill Items until it has ended.
    TCreateDigestRun Run;
};

// The end of a create run, shared by the pages that start one: where it
// ended without a digest, the frame is cleared and the user told why.
void ShowCreateRunEnd(TFrameProgress& progress, const TCreateDigestResult& result);

// Whether an existing digest may be replaced: the file and its folder must
// both be writable (the new digest is renamed over the old one).
bool CanReplaceExistingFile(const QString& fileName);

// The filter of the digest file dialogs in Qt's syntax.
QString DigestFileDialogFilter();

// A name chosen in the save dialog, with the choice's extension when it has
// none, so that the open dialog's filter lists the digest.
QString WithDigestExtension(const QString& name, const TDigestOptions& choice);

class TPageCreateDigest final : public TTaskPage {
    Q_OBJECT

public:
    // The status an idle page shows after a run that created a digest: how
    // it ended.
    static QString EndStatus(const TCreateDigestResult& result);
    explicit TPageCreateDigest(TTaskHost& host, QWidget* parent = nullptr);

    QString Caption() const override { return QStringLiteral("&Create Digest"); }
    QString HelpTopic() const override { return QStringLiteral("Create_Digest"); }
    std::uint8_t TaskCode() const override { return TaskCreateDigest; }
    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    // A folder, or a file's folder, fills the folder path.
    bool AcceptsDrops() const override { return true; }
    void DropName(const QString& name) override;
    void RegisterProperties(TPropertyStore& store) override;
    // The digest choice.
    void ApplySettings(const TSettings& settings) override;
    void AdjustFonts() override;

    const TCreateDigestWork& Work() const { return FWork; }

private:
    // Brought up to date with Go: the auto name and the existing-file warning.
    void UpdateOutputFileName();
    // The choice of ComboBoxDigestType: its position (0 when none) and option.
    int SelectedChoice() const;
    const TDigestOptions& SelectedDigestOption() const;

    TCreateDigestWork FWork;

    // Controls, named as the layout names them.
    QLabel* LabelDigestType = nullptr;
    QComboBox* ComboBoxDigestType = nullptr;
    QTabWidget* TabsSource = nullptr;
    QWidget* PageFolder = nullptr;
    QLineEdit* EditFolderPath = nullptr;
    QPushButton* ButtonSelectFolder = nullptr;
    QCheckBox* CheckBoxRecurse = nullptr;
    QCheckBox* CheckBoxFullPaths = nullptr;
    QCheckBox* CheckBoxOutput = nullptr;
    QLineEdit* EditOutputFileName = nullptr;
    QToolBar* ToolBarOutput = nullptr;
    QAction* ActionAutoName = nullptr;
    QAction* ActionBrowseForOutputFile = nullptr;
    QLabel* LabelOutputFileExists = nullptr;
    TFrameProgress* FrameCreateDigestProgress = nullptr;

    void BuildLayout();
    void ConnectEvents();

    void ComboBoxDigestTypeChange(int index);
    void ActionAutoNameExecute(bool checked);
    void ActionBrowseForOutputFileExecute();
    void EditOutputFileNameEdited();
    void ButtonSelectFolderClick();

    void StartRun();
    void ShowReport(const TCreateDigestResult& result);
    void OnRunEnded(const TCreateDigestResult& result);
};

} // namespace corva
