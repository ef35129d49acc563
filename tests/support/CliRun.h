// Runs cvn in-process and keeps what it printed.
#pragma once

#include "cli/CliMain.h"

#include <sstream>
#include <string>
#include <vector>

namespace corva::test {

struct TCliRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TCliRun RunCvn(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = cli::RunCli(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace corva::test
