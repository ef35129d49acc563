// The command-line program `cvn`, runnable in-process: tests pass their own
// streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace corva::cli {

// args excludes the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corva::cli
