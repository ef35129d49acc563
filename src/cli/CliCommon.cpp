/*
 * Turns stop signals into a flag, runs an event loop that watches it, draws a one-line progress
 * display and reads worker counts. The signal handler only sets the flag; TCliLoop's timer finds
 * it and calls the command's callback, which asks the run to stop. The loop itself goes on until
 * Quit, so a command must call Quit when its run has ended.
 */
#include "CliCommon.h"

#include "pipeline/WorkerPool.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace corva::cli {

std::string WriteFailureReason(const std::ostream& out)
{
    const auto* buffer = dynamic_cast<const TErrorKeepingBuffer*>(out.rdbuf());
    if (buffer == nullptr || buffer->Error() == 0) {
        return {};
    }
    return std::string(": ") + std::strerror(buffer->Error());
}

namespace {

std::atomic<bool> gInterruptRequested{false};

extern "C" void OnInterruptSignal(int)
{
    // Little else than a lock-free atomic store is allowed in a signal handler, so the real work
    // waits for the timer.
    gInterruptRequested.store(true);
}

} // namespace

void InstallInterruptHandler()
{
    // A kill or a closed terminal stops a run as Ctrl+C does: no digest half
    // written, the old one kept, and the same status 130 whichever it was.
    std::signal(SIGINT, OnInterruptSignal);
    std::signal(SIGTERM, OnInterruptSignal);
    std::signal(SIGHUP, OnInterruptSignal);
}

bool InterruptRequested()
{
    return gInterruptRequested.load();
}

TCliLoop::TCliLoop(std::function<void()> onInterrupt)
    : FOnInterrupt(std::move(onInterrupt))
{
    FPoll.setInterval(100);
    QObject::connect(&FPoll, &QTimer::timeout, [this] {
        // FInterrupted lets the callback run once, though the flag stays set and the timer keeps
        // firing.
        if (!FInterrupted && InterruptRequested()) {
            FInterrupted = true;
            if (FOnInterrupt) {
                FOnInterrupt();
            }
        }
    });
}

void TCliLoop::Exec()
{
    // QEventLoop::quit has no effect before exec, so without FQuit the loop would then never end.
    // Nothing resets it: one object serves one run.
    if (FQuit) {
        return; // the run ended before the loop was entered
    }
    FPoll.start();
    FLoop.exec();
    FPoll.stop();
}

void TCliLoop::Quit()
{
    FQuit = true;
    FLoop.quit();
}

bool TProgressLine::Due()
{
    const auto now = std::chrono::steady_clock::now();
    // A line drawn at 0 ms drops a call at 60 ms and lets one at 100 ms through.
    if (FLastDrawn && now - *FLastDrawn < std::chrono::milliseconds(100)) {
        return false;
    }
    FLastDrawn = now;
    return true;
}

void TProgressLine::Draw(const std::string& text)
{
    FErr << "\r\033[K" << text << std::flush;
    FDrawn = true;
}

void TProgressLine::Scanning(std::int64_t files)
{
    if (FEnabled && Due()) {
        Draw("Building file list. " + std::to_string(files) + " files found...");
    }
}

void TProgressLine::Hashing(std::int64_t filesDone, std::int64_t files, std::int64_t bytesDone, std::int64_t bytes)
{
    // FEnabled is tested first because Due also records the time.
    if (!FEnabled || !Due()) {
        return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    std::ostringstream line;
    line << filesDone << " of " << files << " files";
    if (bytes > 0) {
        line << "  " << std::fixed << std::setprecision(0)
             << (100.0 * static_cast<double>(bytesDone) / static_cast<double>(bytes)) << "%";
    }
    if (seconds > 0) {
        line << "  " << std::fixed << std::setprecision(1) << static_cast<double>(bytesDone) / seconds / 1e6 << " MB/s";
    }
    Draw(line.str());
}

void TProgressLine::Clear()
{
    if (FEnabled && FDrawn) {
        FErr << "\r\033[K" << std::flush;
        FDrawn = false;
        FLastDrawn.reset();
    }
}

bool ParseJobs(const std::string& value, int& jobs)
{
    int n = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // "4x" parses as 4 but stops before its end, so it is refused; jobs then keeps its old value.
    if (ec != std::errc() || ptr != value.data() + value.size() || n < 1 || n > MaxWorkerCount) {
        return false;
    }
    jobs = n;
    return true;
}

} // namespace corva::cli
