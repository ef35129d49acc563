// What a task page may ask of the window that hosts it. Pages reach the
// window only through this, never through its fields, so the window can
// change without its pages and a page can be added without the window
// learning its insides.
#pragma once

#include <cstdint>

class QLineEdit;
class QSettings;

namespace corva {

class TFormReport;
struct TSettings;

// Codes of the task that runs; TaskNone between tasks.
enum : std::uint8_t {
    TaskNone = 0,
    TaskSingleFile = 1,
    TaskCreateDigest = 2,
    TaskTestDigest = 3,
    TaskCreateApplet = 4,
    TaskBenchmark = 5,
};

class TTaskHost {
public:
    TTaskHost() = default;
    TTaskHost(const TTaskHost&) = delete;
    TTaskHost& operator=(const TTaskHost&) = delete;

    // A page's task starts: until EndTask no other task starts, the page
    // stays in view and the inputs are disabled. Abort is enabled unless
    // the task cannot stop part way; no abort is requested yet.
    virtual void BeginTask(std::uint8_t task, bool abortable = true) = 0;
    // The task has ended, completed or aborted.
    virtual void EndTask() = 0;
    virtual std::uint8_t RunningTask() const = 0;
    virtual bool AbortRequested() const = 0;

    virtual TSettings& Settings() = 0;
    // The report window every task shows its result in.
    virtual TFormReport* FormReport() const = 0;
    // The store the window and its pages persist to.
    virtual QSettings& Store() const = 0;
    // The folder dialog into a path edit; false on Cancel.
    virtual bool BrowseForFolder(QLineEdit* target) = 0;
    // Go, Abort and the inputs as the run state and the visible page ask.
    virtual void UpdateControls() = 0;

protected:
    ~TTaskHost() = default;
};

} // namespace corva
