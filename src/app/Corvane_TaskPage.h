// What the main window asks of every task page that runs on the worker
// pool. The page owns its controls, its run state and its task's handlers;
// the window owns the run-control state and sends Go, Abort and the idle
// update to the visible page. A page reaches the window through its host.
#pragma once

#include "app/Corvane_TaskHost.h"

#include <QWidget>

namespace corva {

class TPropertyStore;

class TTaskPage : public QWidget {
public:
    explicit TTaskPage(TTaskHost& host, QWidget* parent = nullptr) : QWidget(parent), FHost(host) {}

    // Go on this page.
    virtual void Go() = 0;
    // The idle update of the visible page: whether Go may be pressed now
    // (no task runs when this is asked).
    virtual bool UpdateGoEnabled() = 0;
    // The page's inputs that a running task disables.
    virtual void EnableInputs(bool enabled) = 0;
    // Abort: terminate the source thread and the workers; never waits.
    virtual void AbortTask() = 0;
    // A source thread or a worker of this page is still alive.
    virtual bool IsBusy() const = 0;
    // The page's controls whose properties persist between runs.
    virtual void RegisterProperties(TPropertyStore& store) = 0;

protected:
    TTaskHost& FHost;
};

} // namespace corva
