// The Single File Checksums page: one file hashed with every chosen method,
// read once on one worker or with a worker per method.
#pragma once

#include "app/TaskPage.h"
#include "pipeline/DigestRuns.h"

#include <cstdint>

class QLineEdit;
class QPushButton;

namespace corva {

class TFrameProgress;
class TFrameHashMethodBoxes;

// State of one single file run.
struct TSingleFileWork {
    THashFilesRun Run;
    // Each job as hashed, for the report.
    THashFileInfoList Jobs;
    std::int64_t FileSize = 0;
    QString FileName;
};

// The single file checks before a run: the resolved path, or the message.
struct TSingleFileTarget {
    QString Path;
    QString Error;
};
TSingleFileTarget ResolveSingleFilePath(const QString& text);

// The single file report, line by line, with the verdict on an expected
// checksum when one was pasted.
QStringList SingleFileReportLines(
    const QString& fileName, std::int64_t fileSize, const THashFileInfoList& jobs, const QString& expected = {});

// The lines that tell whether a pasted checksum is one of the run's: any
// letter case, blanks around it ignored (rhash's TIGER byte order too). No
// lines when nothing was pasted.
QStringList ExpectedChecksumLines(const QString& expected, const THashFileInfoList& jobs);

class TPageSingleFile final : public TTaskPage {
    Q_OBJECT

public:
    explicit TPageSingleFile(TTaskHost& host, QWidget* parent = nullptr);

    QString Caption() const override { return QStringLiteral("Single &File Checksums"); }
    QString HelpTopic() const override { return QStringLiteral("Single_File_Checksums"); }
    std::uint8_t TaskCode() const override { return TaskSingleFile; }
    void Go() override;
    bool UpdateGoEnabled() override;
    void EnableInputs(bool enabled) override;
    void AbortTask() override;
    bool IsBusy() const override;
    // A file fills the path; anything else is refused with a message.
    bool AcceptsDrops() const override { return true; }
    void DropName(const QString& name) override;
    void RegisterProperties(TPropertyStore& store) override;
    // The chosen methods.
    void ApplySettings(const TSettings& settings) override;
    void CollectSettings(TSettings& settings) const override;
    void AdjustFonts() override;

    const TSingleFileWork& Work() const { return FWork; }

private:
    TSingleFileWork FWork;

    // Controls, named as the layout names them.
    QLineEdit* EditFile = nullptr;
    QPushButton* ButtonBrowseFile = nullptr;
    QLineEdit* EditExpected = nullptr;
    TFrameHashMethodBoxes* FrameMethods = nullptr;
    TFrameProgress* FrameSingleFileProgress = nullptr;

    void BuildLayout();
    void ConnectEvents();
    void ButtonBrowseFileClick();

    void StartRun();
    void ShowReport();
    void FinishRun(const THashFilesResult& result);
};

} // namespace corva
