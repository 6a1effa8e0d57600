/*
 * Parses the arguments after make into MakeOptions or a one-line MakeUsageError, in one scan from
 * left to right. Time options go through a table of option names and setters. Each option value
 * may be given as --name VALUE or --name=VALUE, and optionValue moves the shared index past a
 * separate value. The first argument that is not an option becomes the input. The checks that
 * involve two options (--end with --length, --output with --folder) run after the loop.
 */
#include "cli/makeOptions.h"

#include "media/mediaTime.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The value of "--name VALUE" or "--name=VALUE" at arguments[i], moving i past
// it; empty when argument i is another option or has no value.
std::optional<QString> optionValue(const QStringList &arguments, qsizetype &i, const QString &name)
{
    // For --start=1:05 this returns 1:05 and leaves i alone; for --start 1:05 it returns the next
    // argument and leaves i on it, so the loop's ++i skips it. A trailing --start with nothing
    // after it yields nothing.
    const QString &argument = arguments[i];
    if (argument.startsWith(name + u'='))
        return argument.mid(name.size() + 1);
    if (argument == name && i + 1 < arguments.size())
        return arguments[++i];
    return std::nullopt;
}

bool isOption(const QString &argument, const QString &name)
{
    // The exact name, or the name followed by =, so --ending does not count as --end.
    return argument == name || argument.startsWith(name + u'=');
}

} // namespace

std::variant<MakeOptions, MakeUsageError> ParseMakeArguments(const QStringList &arguments)
{
    MakeOptions options;
    bool haveInput = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Help returns at once: later arguments are not checked, so make --help --bad still
        // succeeds.
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
            return options;
        }
        // Times of the selection and lengths of the fades.
        SelectionRequest &selection = options.selection;
        // The table is rebuilt on each pass, and its setters write into options by reference, so a
        // repeated time option keeps its last value.
        const std::pair<QString, std::function<void(double)>> times[] = {
            {QStringLiteral("--start"), [&](double v) { selection.start = v; }},
            {QStringLiteral("--end"), [&](double v) { selection.end = v; }},
            {QStringLiteral("--length"), [&](double v) { selection.length = v; }},
            {QStringLiteral("--fade-in"), [&](double v) { selection.fadeIn = v; }},
            {QStringLiteral("--fade-out"), [&](double v) { selection.fadeOut = v; }}};
        const auto time = std::find_if(std::begin(times), std::end(times),
                                       [&](const auto &t) { return isOption(argument, t.first); });
        if (time != std::end(times)) {
            const auto value = optionValue(arguments, i, time->first);
            // A missing value and an unreadable one give the same message.
            const auto seconds = value ? MediaTime::parse(*value) : std::nullopt;
            if (!seconds)
                return MakeUsageError{
                    QStringLiteral("%1 needs a time: seconds (12.5) or m:ss(.s)").arg(time->first)};
            time->second(*seconds);
        } else if (argument == u"--no-level") {
            options.level = false;
        } else if (isOption(argument, QStringLiteral("--format"))) {
            const auto value = optionValue(arguments, i, QStringLiteral("--format"));
            // A missing value equals neither name and gives the format error.
            if (value == u"mp3")
                options.selection.kind = RingtoneKind::Mp3;
            else if (value == u"m4r")
                options.selection.kind = RingtoneKind::M4r;
            else
                return MakeUsageError{QStringLiteral("--format is mp3 or m4r")};
        } else if (isOption(argument, QStringLiteral("--output")) ||
                   isOption(argument, QStringLiteral("--folder"))) {
            // Tells by prefix which of the two options matched; both the bare form and the = form
            // start with the name.
            const QString name = argument.startsWith(u"--output") ? QStringLiteral("--output")
                                                                  : QStringLiteral("--folder");
            const auto value = optionValue(arguments, i, name);
            if (!value || value->isEmpty())
                return MakeUsageError{QStringLiteral("%1 needs a path").arg(name)};
            (name == u"--output" ? options.output : options.folder) = *value;
        } else if (argument.startsWith(u"--") && argument != u"--") {
            return MakeUsageError{QStringLiteral("unknown option \"%1\"").arg(argument)};
        } else if (!haveInput) {
            options.input =
                argument == u"--" && i + 1 < arguments.size() ? arguments[++i] : argument;
            haveInput = true;
        } else {
            return MakeUsageError{QStringLiteral("one input file only")};
        }
    }
    // An empty argument is taken as the input during the scan and is refused here.
    if (!haveInput || options.input.isEmpty())
        return MakeUsageError{QStringLiteral("make needs an input file")};
    if (options.selection.end && options.selection.length)
        return MakeUsageError{QStringLiteral("--end and --length cannot be given together")};
    if (options.output && options.folder)
        return MakeUsageError{QStringLiteral("--output and --folder cannot be given together")};
    return options;
}
