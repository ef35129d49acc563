#include "cli/CliMain.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char* argv[])
{
    // Every program has an application object; later commands run workers
    // that report back through its event loop.
    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return corva::cli::RunCli(args, std::cout, std::cerr);
}
