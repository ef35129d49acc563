// Verilet's window: finds the digest in its own folder, tests every file it
// lists on one worker per processor and reports the outcome in the window.
// It never writes a file.
#pragma once

#include "pipeline/DigestRuns.h"

#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corva {

namespace verilet {

// The digests Verilet looks for beside itself, in order of preference.
const QStringList& DigestFileNames();

// Verilet's own version, e.g. "1.0.0.1".
QString VeriletVersion();

class TFormApplet final : public QWidget {
public:
    // programFolder: where to look for the digest; empty means the folder of
    // the running program (tests point it elsewhere).
    explicit TFormApplet(const QString& programFolder = QString(), QWidget* parent = nullptr);

    // The full path of the digest to test, or empty.
    QString FindDigestFile() const;
    // Runs once, from the first idle event after the window is shown.
    void StartTest();
    // The reader or a worker is still alive.
    bool IsBusy() const;
    // The final state is reached: an error is shown or the report is written.
    bool Finished() const { return FFinished; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Controls, named as the layout names them.
    QLabel* LabelStatus = nullptr;
    QProgressBar* ProgressBarTest = nullptr;
    QPlainTextEdit* TextReport = nullptr;
    QLabel* LabelNotice = nullptr;
    QLabel* LinkWebsite = nullptr;
    QLabel* LabelCopyright = nullptr;
    QPushButton* ButtonClose = nullptr;

    bool FStarted = false;
    QString FDigestFile;
    // The report's lists, gathered as files are tested.
    QStringList FDetailed, FNotFound, FDenied, FFailed;

    void BuildLayout();
    void FormCreate();
    void FormClose();
    void FirstIdle();
    void OnHashingStarted(int workers, std::int64_t files);
    void OnHashStep(const THashWorker* sender, std::int64_t position, std::int64_t size);
    void OnFileTested(const THashWorker* sender, TFileVerdict verdict);
    void OnTestEnded(const TTestDigestResult& result);
    void UpdateProgress();
    void SetBusyCursor(bool busy);
    // On a worker's thread, in digest order: one file's lines of the report.
    void CollectResult(const THashFileInfo& job, TFileVerdict verdict);
    void ShowResults(const TTestDigestResult& result);
    // Lets the reader and every worker end; they use the job list.
    void WaitForRun();

    QString FProgramFolder;
    std::int64_t FJobCount = 0;
    // The bar gives each file this many steps, filled by its bytes: the run
    // learns a file's size only when a worker opens it, so there is no total
    // of bytes to measure against.
    int FStepsPerFile = 1;
    // Each worker's file in hand: bytes done and size, {0, 0} when none.
    std::vector<std::pair<std::int64_t, std::int64_t>> FInHand;
    bool FFinished = false;

public:
    // Last, so that it goes first: its threads fill the report's lists
    // until it has ended. It counts the files tested (Tested).
    TTestDigestRun FRun;
};

} // namespace verilet
} // namespace corva
