// Corvane's main window: one page per task, the run-control state every
// task shares, and the single file checksums task.
#pragma once

#include "app/Corvane_TaskHost.h"
#include "app/Corvane_settings.h"
#include "pipeline/WorkerPool.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTabWidget;

namespace corva {

class TFormReport;
class TFrameCvnProgress;
class TFrameHashMethodBoxes;
class TPageBenchmark;
class TPageCreateApplet;
class TPageCreateDigest;
class TPageTestDigest;
class TTaskPage;

// True once the main window has finished its creation; closing saves the
// settings only then, so a half-built window never overwrites them.
extern bool MainFormReady;

// Page indexes, in tab order.
enum : int {
    PageSingleFile = 0,
    PageCreateDigest = 1,
    PageTestDigest = 2,
    PageCreateApplet = 3,
    PageBenchmark = 4,
    PageAbout = 5,
};

// State of one single file run.
struct TcvnWorkSFC {
    TWorkerPool Pool; // Jobs, Queue, Threads, Running
    std::int64_t FileSize = 0;
    std::int64_t TotalBytes = 0;
    std::int64_t DoneBytes = 0;
    QString FileName;
};

// The single file checks before a run: the resolved path, or the message.
struct TSingleFileTarget {
    QString Path;
    QString Error;
};
TSingleFileTarget ResolveSingleFilePath(const QString& text);

// The single file report, line by line.
QStringList SingleFileReportLines(const QString& fileName, std::int64_t fileSize, const THashFileInfoList& jobs);

// The licence text compiled into the program.
QString ReadLicenseText();

// The About page's addresses, build settings.
QString MakerUrl();
QString SupportEmail();
// The support link: a mail with the product and version as its subject.
QString SupportMailLink();

class TFormMain final : public QMainWindow, public TTaskHost {
    Q_OBJECT

public:
    // store: the settings store; the window keeps it for its lifetime.
    explicit TFormMain(std::unique_ptr<QSettings> store, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The host of the pages.
    void BeginTask(std::uint8_t task, bool abortable) override;
    void EndTask() override;
    std::uint8_t RunningTask() const override { return FRunningTask; }
    bool AbortRequested() const override { return FAbortRequested; }
    TcvnSettings& Settings() override { return FSettings; }
    // The report window, made once after this window (it takes its icon).
    TFormReport* FormReport() const override { return FReport; }
    QSettings& Store() const override { return *FStore; }
    bool BrowseForFolder(QLineEdit* target) override;
    void UpdateControls() override;

    bool AbortEnabled() const { return FAbortEnabled; }
    // The page of a tab that runs its own task, or nullptr.
    TTaskPage* TaskPage(int index) const;

    void EnableInputs(bool enabled);
    void AbortTask();

    // Names dropped from the file manager, in order; only the first is used.
    void DropFiles(const QStringList& names);
    // Accepts drops only on the pages that take them.
    void UpdateDropTarget();
    // The help topic of a page.
    static QString HelpTopic(int pageIndex);

    bool FirstIdleDone = false;
    TcvnWorkSFC WorkSFC;

    // Controls, named as the layout names them.
    QTabWidget* RzPageControl1 = nullptr;
    QWidget* TabSheetSingleFile = nullptr;
    TPageCreateDigest* TabSheetCreateDigest = nullptr;
    TPageTestDigest* TabSheetTestDigest = nullptr;
    TPageCreateApplet* TabSheetCreateApplet = nullptr;
    TPageBenchmark* TabSheetBenchmark = nullptr;
    QWidget* TabSheetAbout = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonSettings = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QPushButton* ButtonGo = nullptr;
    QLineEdit* LabeledEditsfcFile = nullptr;
    QPushButton* ButtonSFCbrowse = nullptr;
    TFrameHashMethodBoxes* FRsfcHashBoxMethods = nullptr;
    TFrameCvnProgress* FRsfcProgress = nullptr;
    TFrameCvnProgress* FRcdProgress = nullptr;
    TFrameCvnProgress* FRtdProgress = nullptr;
    TFrameCvnProgress* FRvlProgress = nullptr;
    QLabel* LabelATitle = nullptr;
    QLabel* LabelAVersion = nullptr;
    QLabel* LabelANotice = nullptr;
    QLabel* RzURLLabelAEULA = nullptr;
    QLabel* RzURLLabelA1 = nullptr;
    QLabel* RzURLLabelA2 = nullptr;
    QLabel* RzURLLabelA3 = nullptr;

    // The command line the first idle event handles; main passes the real one.
    QStringList CommandLineArguments;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildSingleFilePage();
    QWidget* BuildAboutPage();
    void ConnectEvents();
    void FormCreate();
    void FormClose();
    void ApplicationEvents1Idle();
    void ProcessCommandLine();
    // A worker or source thread of any task is still alive.
    bool AnyTaskBusy() const;

    void ButtonGoClick();
    void ButtonAbortClick();
    void ButtonSettingsClick();
    void ButtonHelpClick();
    void RzURLLabelAEULAClick();
    void ButtonSFCbrowseClick();
    void RzPageControl1Change(int index);

    // Single file checksums.
    void GoSFC();
    void OnSFCHashProgress(TCorvaHashThread* sender, std::int64_t position, std::int64_t size, std::int64_t count);
    void OnSFCHashThreadTerminate(TCorvaHashThread* sender);
    void ReportSFC();
    void FinishSFC();

    // Run control.
    std::uint8_t FRunningTask = TaskNone;
    bool FAbortEnabled = false;
    bool FAbortRequested = false;
    TcvnSettings FSettings;

    std::unique_ptr<QSettings> FStore;
    TFormReport* FReport = nullptr;
    TPropertyStore FPropertyStore;
    QTimer FIdleTimer;
    int FTaskPage = 0; // the page a running task keeps in view
    QString FVersion;
};

} // namespace corva
