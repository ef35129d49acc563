// The Create Verilet Applet page: copies the verifier into a folder and
// writes "checksums.cvn" of the folder's files beside it, so that anyone can
// check the folder without Corvane.
#pragma once

#include "app/Corvane_TaskPage.h"
#include "pipeline/DigestRuns.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corva {

class TFrameCvnProgress;

// The applet's executable name on this platform.
QString VeriletFileName();
// The digest the applet finds first.
QString AppletDigestFileName();

// State of one applet run.
struct TcvnWorkVL {
    QString AppletFile; // Folder + the applet's name
    QString DigestFile; // Folder + "checksums.cvn"
    QString Folder; // normalised, with the separator at its end; empty while the edit is
    TCreateDigestRun Run;
    std::int64_t FilesFound = 0;
    std::int64_t FilesDone = 0;
    std::int32_t PrefixLength = 0;
    QStringList Items; // the digest's lines, for the report
};

class TPageCreateApplet final : public TTaskPage {
    Q_OBJECT

public:
    explicit TPageCreateApplet(TTaskHost& host, QWidget* parent = nullptr);
    ~TPageCreateApplet() override;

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
    void ApplySettings(const TcvnSettings& settings) override;
    void CollectSettings(TcvnSettings& settings) const override;
    void AdjustFonts() override;

    const TcvnWorkVL& Work() const { return WorkVL; }
    // Where the applet is copied from; Corvane's own folder unless set.
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }

private:
    // Folder, AppletFile and DigestFile from the edit.
    void ComputeAppletPaths();
    // Selects a stored method ordinal; one outside the catalogue selects MD5.
    void SetMethodIndex(int ordinal);
    // The chosen method's ordinal.
    int SelectedMethod() const;

    TcvnWorkVL WorkVL;
    QString FProgramFolder;

    // Controls, named as the layout names them.
    QLabel* LabelVLPath = nullptr;
    QLineEdit* LabeledEditVLPath = nullptr;
    QPushButton* ButtonVLFolderBrowse = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* CBVLMethod = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelVLFiles = nullptr;
    TFrameCvnProgress* FRvlProgress = nullptr;

    void BuildLayout();
    void ButtonVLFolderBrowseClick();

    void GoVL();
    // The applet's copy in the target folder; false after telling the user.
    bool PlaceApplet(const QString& source);
    void OnVLScanProgress(std::int64_t fileCount);
    void OnVLHashingStarted(int workers, std::int64_t files);
    void OnVLHashProgress(TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t count);
    void OnVLFileHashed(TCorvaHashThread* sender);
    void OnVLHashThreadTerminate(TCorvaHashThread* sender);
    void ReportVL(const TCreateDigestResult& result);
    void OnVLEnded(const TCreateDigestResult& result);
    void FinishVL(const QString& status);

    // Set while the page goes away: the handlers then touch nothing of the window.
    bool FClosing = false;
};

} // namespace corva
