// A page of the main window. The page owns its controls, its run state and
// its task's handlers, and answers what the window asks of whichever page
// shows: its caption and help topic, whether Go may be pressed and what it
// does, what a drop does, what it keeps between runs. The window owns the
// run-control state; a page reaches it through its host.
#pragma once

#include "app/TaskHost.h"

#include <QWidget>

#include <cstdint>

namespace corva {

class TPropertyStore;

class TTaskPage : public QWidget {
    Q_OBJECT

public:
    explicit TTaskPage(TTaskHost& host, QWidget* parent = nullptr);

    // The tab's caption, with its accelerator.
    virtual QString Caption() const = 0;
    // The topic Help opens while the page shows.
    virtual QString HelpTopic() const = 0;
    // The task Go starts here; TaskNone where Go does nothing.
    virtual std::uint8_t TaskCode() const { return TaskNone; }

    // Go on this page.
    virtual void Go() { }
    // Whether Go may be pressed now on the visible page (no task runs when
    // this is asked); the page may bring its own controls up to date here.
    // The window asks whenever something changes that it may depend on:
    // a page whose answer hangs on its own controls calls UpdateControls
    // when they change.
    virtual bool UpdateGoEnabled() { return false; }
    // The page's inputs that a running task disables.
    virtual void EnableInputs(bool /*enabled*/) { }
    // Abort: terminate the source thread and the workers; never waits.
    virtual void AbortTask() { }
    // A source thread or a worker of this page is still alive.
    virtual bool IsBusy() const { return false; }

    // Whether files and folders dropped on the window are taken while the
    // page shows.
    virtual bool AcceptsDrops() const { return false; }
    // The first name dropped while the page shows and no task runs; the
    // window updates its controls afterwards. Refused with a beep here.
    virtual void DropName(const QString& name);

    // The page's controls whose properties persist between runs.
    virtual void RegisterProperties(TPropertyStore& /*store*/) { }
    // The settings record just loaded at start, and about to be saved at close.
    virtual void ApplySettings(const TSettings& /*settings*/) { }
    virtual void CollectSettings(TSettings& /*settings*/) const { }
    // Once the window has taken the system font.
    virtual void AdjustFonts() { }

protected:
    TTaskHost& FHost;
};

} // namespace corva
