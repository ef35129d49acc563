#include "EmergencyExit.h"

#include "MemoryReserve.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef Q_OS_WIN
#include <unistd.h>
#else
#include <cstdio>
#include <io.h>
#endif

// Crashes remove the registered files where signals exist and no sanitizer
// has its own handlers for them.
#if !defined(Q_OS_WIN) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CORVA_CRASH_CLEANUP 1
#endif

namespace corva {

namespace {

const char* ProgramName = "error";

// Fixed slots, read by a signal handler: it may neither lock nor allocate.
// A program writes one digest at a time; a few more slots cost nothing.
std::array<std::atomic<char*>, 8> TemporaryFiles{};

void RemoveTemporaryFiles() noexcept
{
    for (std::atomic<char*>& slot : TemporaryFiles) {
        if (const char* path = slot.load(std::memory_order_acquire)) {
#ifndef Q_OS_WIN
            ::unlink(path);
#else
            std::remove(path);
#endif
        }
    }
}

void WriteError(const char* text) noexcept
{
    const std::size_t length = std::strlen(text);
#ifndef Q_OS_WIN
    // Nothing that allocates, and nothing to do if it fails.
    (void)!::write(STDERR_FILENO, text, length);
#else
    (void)!_write(2, text, static_cast<unsigned>(length));
#endif
}

[[noreturn]] void EndProgram() noexcept
{
    ReleaseMemoryReserve();
    RemoveTemporaryFiles();
    const char* reason = "internal error.";
    // What() of the exception being handled; without one (a bare
    // std::terminate) there is nothing more to say than that it failed.
    const char* detail = nullptr;
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            reason = "Out of memory (";
            detail = std::strerror(ENOMEM);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    WriteError(ProgramName);
    WriteError(": ");
    WriteError(reason);
    if (detail != nullptr) {
        WriteError(detail);
        WriteError(").");
    }
    WriteError("\n");
    std::_Exit(2);
}

#ifdef CORVA_CRASH_CLEANUP
extern "C" void RemoveAndRaise(int signal)
{
    RemoveTemporaryFiles();
    // SA_RESETHAND put the default back: the signal ends the program as it
    // would have without this handler.
    ::raise(signal);
}
#endif

} // namespace

void InstallEmergencyExit(const char* program)
{
    ProgramName = program;
    std::set_terminate(EndProgram);
#ifdef CORVA_CRASH_CLEANUP
    struct sigaction action { };
    action.sa_handler = RemoveAndRaise;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

void RegisterTemporaryFile(const QByteArray& path)
{
    char* copy = ::strdup(path.constData());
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    for (std::atomic<char*>& slot : TemporaryFiles) {
        char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, copy, std::memory_order_acq_rel)) {
            return;
        }
    }
    // More at once than any program here writes: such a file is only
    // removed the usual way.
    std::free(copy);
}

void UnregisterTemporaryFile(const QByteArray& path) noexcept
{
    for (std::atomic<char*>& slot : TemporaryFiles) {
        char* held = slot.load(std::memory_order_acquire);
        if (held != nullptr && path == held && slot.compare_exchange_strong(held, nullptr)) {
            std::free(held);
            return;
        }
    }
}

} // namespace corva
