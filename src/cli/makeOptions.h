#pragma once

#include "media/ringtoneSelection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What "belvox-cli make" was asked to do.
struct MakeOptions
{
    bool help = false;
    QString input;
    SelectionRequest selection;
    bool level = true;
    std::optional<QString> output;
    std::optional<QString> folder;
};

// Why a make command line cannot be carried out, in one line.
struct MakeUsageError
{
    QString message;
};

// Reads the arguments after "make".
std::variant<MakeOptions, MakeUsageError> ParseMakeArguments(const QStringList &arguments);
