#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// belvox-cli's exit statuses.
enum CliExitStatus
{
    ExitSuccess = 0,
    ExitNothingFound = 1,
    ExitFailure = 2,
    ExitUsage = 64,
    ExitInterrupted = 130, // as a shell reports a program ended by Ctrl+C
};

// Writes line and a newline to stream at once.
void CliPrintLine(std::FILE *stream, const QByteArray &line);

// "belvox-cli: message" on stderr; returns status.
int CliFail(int status, const QString &message);
