// What the commands of cvn share: exit statuses, option parsing helpers, the
// event loop that runs the workers, and the progress line.
#pragma once

#include "cli/CliMain.h"

#include "hash/HashMethods.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace corva::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Ctrl+C, SIGTERM or SIGHUP has arrived, whether or not a loop has seen it yet.
bool InterruptRequested();

// Runs the main thread's event loop until Quit, polling for Ctrl+C.
class TCliLoop {
public:
    explicit TCliLoop(std::function<void()> onInterrupt);
    void Exec();
    void Quit();
    bool Interrupted() const { return FInterrupted; }

private:
    QEventLoop FLoop;
    QTimer FPoll;
    std::function<void()> FOnInterrupt;
    bool FInterrupted = false;
    bool FQuit = false;
};

// One line on standard error, redrawn at most ten times a second.
class TProgressLine {
public:
    TProgressLine(std::ostream& err, bool enabled)
        : FErr(err)
        , FEnabled(enabled)
    {
    }
    ~TProgressLine() { Clear(); }

    void Scanning(std::int64_t files);
    void Hashing(std::int64_t filesDone, std::int64_t files, std::int64_t bytesDone, std::int64_t bytes);
    void Clear();
    bool Enabled() const { return FEnabled; }

private:
    bool Due();
    void Draw(const std::string& text);

    std::ostream& FErr;
    bool FEnabled;
    bool FDrawn = false;
    // Empty until the first line is drawn, which is drawn at once.
    std::optional<std::chrono::steady_clock::time_point> FLastDrawn;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

// A stream buffer that keeps the error number of its first failed write: a
// stream's state says only that output was lost, never why.
class TErrorKeepingBuffer : public std::streambuf {
public:
    virtual int Error() const = 0;
};

// ": " and the system's text for why writing to out failed; empty when its
// buffer does not keep that.
std::string WriteFailureReason(const std::ostream& out);

// "-j N": a worker count from 1 to MaxWorkerCount.
bool ParseJobs(const std::string& value, int& jobs);

// The methods whose GNU tool `create -t` takes for GNU's lines (sha256sum),
// in method order: those whose tool is no choice of the window's list.
std::vector<const hash::THashMethodInfo*> GnuLineMethods();

int CommandCreate(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env);
int CommandCheck(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env);

} // namespace corva::cli
