// The Test Digest page: hashes every file a digest names and compares the
// results with the digest, file by file, while the workers go on.
#pragma once

#include "app/TaskPage.h"
#include "formats/DigestGrammar.h"
#include "pipeline/DigestRuns.h"

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace corva {

class TFrameProgress;

// The folder part of a path, final separator included; empty without one.
// On Windows a drive colon counts as a separator ("C:name" gives "C:").
QString FolderPartOf(const QString& path);

// State of one test digest run.
struct TTestDigestWork {
    QString BaseFolder;
    QString DigestFile;
    bool Verbose = false;
    // The report's lines after its counts, gathered as files are tested.
    QStringList ReportBody;
    // Last, so that it goes first: its threads fill ReportBody until it has ended.
    TTestDigestRun Run;
};

class TPageTestDigest final : public TTaskPage {
    Q_OBJECT

public:
    explicit TPageTestDigest(TTaskHost& host, QWidget* parent = nullptr);

    QString Caption() const override { return QStringLiteral("&Test Digest"); }
    QString HelpTopic() const override { return QStringLiteral("Test_Digest"); }
    std::uint8_t TaskCode() const override { return TaskTestDigest; }
    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    // A file fills the digest path, a folder the base folder.
    bool AcceptsDrops() const override { return true; }
    void DropName(const QString& name) override;
    void RegisterProperties(TPropertyStore& store) override;

    // The program started with one argument: fills the digest and base
    // folder edits from it. True when the test should start now: the
    // argument names an existing file and no task runs.
    bool StartFromCommandLine(const QString& argument);

    const TTestDigestWork& Work() const { return FWork; }

private:
    TTestDigestWork FWork;

    // Controls, named as the layout names them.
    QLineEdit* EditDigestFile = nullptr;
    QPushButton* ButtonBrowseDigestFile = nullptr;
    QLineEdit* EditBaseFolder = nullptr;
    QPushButton* ButtonBrowseBaseFolder = nullptr;
    QCheckBox* CheckBoxVerbose = nullptr;
    TFrameProgress* FrameTestDigestProgress = nullptr;

    void BuildLayout();
    void ConnectEvents();

    void EditDigestFileChange(const QString& text);
    void ButtonBrowseDigestFileClick();
    void ButtonBrowseBaseFolderClick();

    void StartRun();
    void ShowReport(const TTestDigestResult& result);
    void OnRunEnded(const TTestDigestResult& result);
    void FinishRun(const QString& status);
};

} // namespace corva
