#pragma once

#include "rules/site/linkResolution.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// What belvox-cli was asked to do.
struct CliOptions
{
    enum class Command
    {
        Help,
        Version,
        Search,
        Download,
        Make,
    };

    Command command = Command::Help;
    QString query;
    bool json = false;
    std::vector<int> picks; // row numbers as the listing shows them, from 1
    RingtoneFormat format = RingtoneFormat::Mp3;
    std::optional<QString> folder;
    int jobs = 4; // downloads at once
    // The words after "make", read by ParseMakeArguments: a ringtone's
    // options are its own.
    QStringList makeArguments;
};

// A command line that cannot be carried out; the text says why in one line.
struct CliUsageError
{
    QString message;
};

// Reads the arguments after the program name.
std::variant<CliOptions, CliUsageError> ParseCliArguments(const QStringList &arguments);

// The --help text.
QString CliUsageText();
