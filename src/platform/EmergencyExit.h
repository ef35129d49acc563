// How a program ends when it cannot go on: an exception that escaped the
// work it was thrown in (memory gone where neither Qt nor the run can
// unwind), or a crash. The temporary files it registered go first, so that a
// half-written file never stays beside the one it was to replace, and the
// reason goes to standard error.
#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <exception>

namespace corva {

// Installs the ending: an exception nobody catches, or one that reaches a
// function that may not throw, ends the program with status 2 and
// "<program>: <reason>" on standard error, without unwinding the work in
// progress (whose threads may still be running); a crash removes the
// registered files and then ends as it would have. Called first thing in
// main; the name is kept, not copied.
void InstallEmergencyExit(const char* program);

// A temporary file (the system's name) removed by the ending until
// unregistered. Registering may throw std::bad_alloc.
void RegisterTemporaryFile(const QByteArray& path);
void UnregisterTemporaryFile(const QByteArray& path) noexcept;

// An application whose event handlers may not let an exception through Qt,
// which neither supports nor survives it: one that does takes the ending.
template <typename TBase> class TEmergencyExitApplication : public TBase {
public:
    using TBase::TBase;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return TBase::notify(receiver, event);
        } catch (...) {
            // Inside the handler, so the ending sees what was thrown.
            std::terminate();
        }
    }
};

} // namespace corva
