/*
 * Sends a parsed command line to the function that runs it. The function is found by searching a
 * table of command and function pairs in order.
 */
#include "cli/cliCommands.h"

#include "cli/cliStatus.h"
#include "cli/makeCommand.h"
#include "rules/versionInfo.h"

namespace {

int runHelp(const CliOptions &)
{
    std::fputs(CliUsageText().toLocal8Bit().constData(), stdout);
    return ExitSuccess;
}

int runVersion(const CliOptions &)
{
    CliPrintLine(stdout, "belvox-cli " + VersionInfo::ProductVersion().toLocal8Bit());
    return ExitSuccess;
}

struct CommandRun
{
    CliOptions::Command command;
    int (*run)(const CliOptions &options);
};

// The make row wraps RunMakeCommand in a lambda without captures, so that it converts to the
// function pointer; it passes only the arguments after the word make.
const CommandRun Runs[] = {
    {CliOptions::Command::Help, runHelp},
    {CliOptions::Command::Version, runVersion},
    {CliOptions::Command::Search, RunSearchCommand},
    {CliOptions::Command::Download, RunDownloadCommand},
    {CliOptions::Command::Make,
     [](const CliOptions &options) { return RunMakeCommand(options.makeArguments); }},
};

} // namespace

int RunCliCommand(const CliOptions &options)
{
    for (const CommandRun &row : Runs) {
        if (row.command == options.command)
            return row.run(options);
    }
    // A command that has no row prints the usage text and exits with success.
    return runHelp(options);
}
