// The command-line program `cvn`, runnable in-process: tests pass their own
// streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace corva::cli {

struct TCliEnvironment {
    // Standard error is a terminal: long commands draw a progress line there.
    bool ProgressTerminal = false;
    // Standard output is a terminal: a report shows names with control
    // characters quoted instead of sending them raw. To a pipe or a file the
    // report keeps every name's bytes, for scripts.
    bool OutputTerminal = false;
};

// args excludes the program name. Returns the exit status. Commands that run
// workers need a QCoreApplication.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliEnvironment& env = {});

// Ctrl+C then aborts the running command cleanly (no partial digest left).
void InstallInterruptHandler();

// What -t takes besides a method's name, in the order the help lists it:
// "md5", "md5sum", "sfv", "sha1sum", "fcmd5", then the GNU tools.
std::vector<std::string> CreateTypeNames();
// The method names as -m takes them, in lower case and method order.
std::vector<std::string> MethodArgumentNames();

} // namespace corva::cli
