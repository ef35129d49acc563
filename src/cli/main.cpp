#include "cli/CliCommon.h"
#include "cli/CliMain.h"
#include "platform/EmergencyExit.h"
#include "platform/FileAccess.h"
#include "platform/MemoryReserve.h"

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <streambuf>
#include <unistd.h>

namespace {

// Standard output straight to its descriptor, keeping the first write error.
class TStdoutBuffer : public corva::cli::TErrorKeepingBuffer {
public:
    TStdoutBuffer() { setp(FBuffer.data(), FBuffer.data() + FBuffer.size()); }
    int Error() const override { return FError; }

protected:
    int_type overflow(int_type ch) override
    {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain()
    {
        const char* next = pbase();
        while (FError == 0 && next < pptr()) {
            const ssize_t done = ::write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
            if (done > 0) {
                next += done;
            } else if (done < 0 && errno != EINTR) {
                FError = errno;
            } else if (done == 0) {
                FError = EIO;
            }
        }
        setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
        return FError == 0;
    }

    std::array<char, 65536> FBuffer{};
    int FError = 0;
};

// A standard descriptor the caller closed stays taken, so that no file opened
// later (the event loop's, a digest's) receives what is meant for it; opened
// the other way round, writing to it fails as it would on the closed one.
void KeepStandardDescriptorsTaken()
{
    for (const int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // open() takes the lowest free number, which is this one.
        if (::fcntl(handle, F_GETFD) == -1 && errno == EBADF
            && ::open("/dev/null", handle == STDIN_FILENO ? O_WRONLY : O_RDONLY) != handle) {
            return;
        }
    }
}

// What C's stdout still holds (a digest written to "-" goes through it),
// flushed and closed; 0 or the error. A descriptor the shell closed is no
// loss when nothing was left to write to it.
int CloseStdio()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int code = errno != 0 ? errno : EIO;
        std::fclose(stdout);
        return code;
    }
    if (std::fclose(stdout) != 0 && errno != EBADF) {
        return errno;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace corva::cli;
    corva::InstallEmergencyExit("cvn");
    KeepStandardDescriptorsTaken();
    corva::IgnoreFileSizeLimitSignal();
    corva::SetMemoryReserveAside();
    // Qt's own event loop, not GLib's: GLib ends the process where memory
    // or descriptors run short, and cvn needs nothing of it.
    ::setenv("QT_NO_GLIB", "1", 1);
    // Qt's event loop ends the program when it cannot make its wake-up
    // descriptor (an eventfd, or a pipe's two ends): a limit on open files
    // that leaves fewer is refused here, with the reason.
    constexpr int kEventLoopDescriptors = 2;
    if (corva::FreeFileDescriptors() < kEventLoopDescriptors) {
        std::cerr << "cvn: Too many open files: the limit of " << corva::OpenFileLimit()
                  << " open files (ulimit -n) leaves too few to start.\n";
        return kExitUsage;
    }
    // Workers report back to the main thread through the application's
    // event loop.
    corva::TEmergencyExitApplication<QCoreApplication> app(argc, argv);
    std::ios::sync_with_stdio(false);
    TStdoutBuffer output;
    std::streambuf* const previous = std::cout.rdbuf(&output);
    InstallInterruptHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    TCliEnvironment env;
    env.ProgressTerminal = ::isatty(STDERR_FILENO) != 0;
    env.OutputTerminal = ::isatty(STDOUT_FILENO) != 0;
    // Not caught here: a handler would unwind runs whose threads are still
    // at work, and wait for them. Uncaught, an exception goes straight to
    // the emergency exit, which leaves no temporary file and no hang.
    int status = RunCli(args, std::cout, std::cerr, env);

    // A command that failed with a usage status after its output broke has
    // said so itself (create -o - does).
    const bool reported = status == kExitUsage && output.Error() != 0;
    std::cout.flush();
    std::cout.rdbuf(previous);
    int error = output.Error();
    const int closeError = CloseStdio();
    if (error == 0) {
        error = closeError;
    }
    // Output that never arrived is never a success.
    if (error != 0) {
        if (!reported) {
            std::cerr << "cvn: cannot write to standard output: " << std::strerror(error) << '\n';
        }
        if (status != kExitInterrupted) {
            status = kExitUsage;
        }
    }
    return status;
}
