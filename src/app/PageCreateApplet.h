// The Create Verilet Applet page: copies the verifier into a folder and
// writes "checksums.cvn" of the folder's files beside it, so that anyone can
// check the folder without Corvane.
#pragma once

#include "app/TaskPage.h"
#include "pipeline/DigestRuns.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corva {

class TFrameProgress;

// The applet's executable name on this platform.
QString VeriletFileName();
// The digest the applet finds first.
QString AppletDigestFileName();

// State of one applet run.
struct TCreateAppletWork {
    QString AppletFile; // Folder + the applet's name
    QString DigestFile; // Folder + "checksums.cvn"
    QString Folder; // normalised, with the separator at its end; empty while the edit is
    QStringList Items; // the digest's lines, for the report
    // Last, so that it goes first: its threads fill Items until it has ended.
    TCreateDigestRun Run;
};

class TPageCreateApplet final : public TTaskPage {
    Q_OBJECT

public:
    explicit TPageCreateApplet(TTaskHost& host, QWidget* parent = nullptr);

    QString Caption() const override { return QStringLiteral("Create Verilet &Applet"); }
    QString HelpTopic() const override { return QStringLiteral("Create_Verilet_Applet"); }
    std::uint8_t TaskCode() const override { return TaskCreateApplet; }
    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    // A folder, or a file's folder, fills the folder path.
    bool AcceptsDrops() const override { return true; }
    void DropName(const QString& name) override;
    void RegisterProperties(TPropertyStore& store) override;
    // The chosen method.
    void ApplySettings(const TSettings& settings) override;
    void CollectSettings(TSettings& settings) const override;
    void AdjustFonts() override;

    const TCreateAppletWork& Work() const { return FWork; }
    // Where the applet is copied from; Corvane's own folder unless set.
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }

private:
    // Folder, AppletFile and DigestFile from the edit.
    void ComputeAppletPaths();
    // Selects a stored method ordinal; one outside the catalogue selects MD5.
    void SetMethodIndex(int ordinal);
    // The chosen method's ordinal.
    int SelectedMethod() const;

    TCreateAppletWork FWork;
    QString FProgramFolder;

    // Controls, named as the layout names them.
    QLabel* LabelAppletFolder = nullptr;
    QLineEdit* EditAppletFolder = nullptr;
    QPushButton* ButtonBrowseAppletFolder = nullptr;
    QLabel* LabelAppletMethod = nullptr;
    QComboBox* ComboBoxAppletMethod = nullptr;
    QLabel* LabelAppletExplanation = nullptr;
    QLabel* LabelAppletFiles = nullptr;
    TFrameProgress* FrameCreateAppletProgress = nullptr;

    void BuildLayout();
    void ButtonBrowseAppletFolderClick();

    void StartRun();
    // The applet's copy in the target folder; false after telling the user.
    bool PlaceApplet(const QString& source);
    void ShowReport(const TCreateDigestResult& result);
    void OnRunEnded(const TCreateDigestResult& result);
};

} // namespace corva
