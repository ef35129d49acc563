// Corvane's main window: one page per task and the run-control state every
// task shares. The window hosts its pages and asks each what it needs to
// know; the pages reach it as their TTaskHost.
#pragma once

#include "app/Settings.h"
#include "app/TaskHost.h"

#include <QList>
#include <QMainWindow>

#include <cstdint>
#include <memory>

class QLineEdit;
class QPushButton;
class QSettings;
class QTabWidget;

namespace corva {

class TFormReport;
class TPageAbout;
class TPageTestDigest;
class TTaskPage;

// Page indexes, in tab order.
enum : int {
    PageSingleFile = 0,
    PageCreateDigest = 1,
    PageTestDigest = 2,
    PageCreateApplet = 3,
    PageBenchmark = 4,
    PageAbout = 5,
};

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
    TSettings& Settings() override { return FSettings; }
    // The report window, made once after this window (it takes its icon).
    TFormReport* FormReport() const override { return FReport; }
    QSettings& Store() const override { return *FStore; }
    bool BrowseForFolder(QLineEdit* target) override;
    void UpdateControls() override;

    bool AbortEnabled() const { return FAbortEnabled; }
    // True once the window has finished its creation; closing saves the
    // settings only then, so a half-built window never overwrites them.
    bool IsReady() const { return FReady; }
    // A source thread or a worker of any page is still alive.
    bool IsBusy() const;
    // Names dropped from the file manager, in order; only the first is used.
    void DropFiles(const QStringList& names);
    // The program's arguments, handled by the first idle event.
    void SetCommandLineArguments(const QStringList& arguments) { FCommandLineArguments = arguments; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void ConnectEvents();
    void FormCreate();
    void FormClose();
    void FirstIdle();
    void ProcessCommandLine();
    // The page of a tab, nullptr past the last.
    TTaskPage* Page(int index) const;
    TTaskPage* CurrentPage() const;
    void AbortTask();
    void EnableInputs(bool enabled);
    // Accepts drops only on the pages that take them.
    void UpdateDropTarget();

    void ButtonGoClick();
    void ButtonAbortClick();
    void ButtonSettingsClick();
    void ButtonHelpClick();
    void TabsPagesChange(int index);

    // Controls, named as the layout names them.
    QTabWidget* TabsPages = nullptr;
    TPageTestDigest* PageTestDigest = nullptr; // the command line's page
    TPageAbout* PageAbout = nullptr; // a first start's page
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonSettings = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QPushButton* ButtonGo = nullptr;

    // Run control.
    bool FFirstIdleDone = false;
    std::uint8_t FRunningTask = TaskNone;
    bool FAbortEnabled = false;
    bool FReady = false;
    bool FAbortRequested = false;
    TSettings FSettings;

    // In tab order.
    QList<TTaskPage*> FPages;
    std::unique_ptr<QSettings> FStore;
    TFormReport* FReport = nullptr;
    TPropertyStore FPropertyStore;
    QStringList FCommandLineArguments;
    int FTaskPage = 0; // the page a running task keeps in view
    QString FVersion;
};

} // namespace corva
