#include "cli/CliMain.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // Workers report back to the main thread through the application's
    // event loop.
    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);
    corva::cli::InstallInterruptHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    corva::cli::TCliEnvironment env;
    env.ProgressTerminal = ::isatty(STDERR_FILENO) != 0;
    return corva::cli::RunCli(args, std::cout, std::cerr, env);
}
