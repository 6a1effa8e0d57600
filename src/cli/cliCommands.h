#pragma once

#include "cli/cliOptions.h"

// Each subcommand is a function of the parsed options that returns the exit
// status; a new one gets a row in the table of cliCommands.cpp.
int RunSearchCommand(const CliOptions &options);
int RunDownloadCommand(const CliOptions &options);

// Runs what options asks for.
int RunCliCommand(const CliOptions &options);
