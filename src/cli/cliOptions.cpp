#include "cli/cliOptions.h"

#include <QSet>

namespace {

using Command = CliOptions::Command;

// How many downloads may run at once: each holds a thread, a socket and a file.
constexpr int MaximumJobs = 32;

// A usage error's text, or nothing when the value was taken.
using Verdict = std::optional<QString>;

constexpr unsigned bit(Command command)
{
    return 1U << static_cast<unsigned>(command);
}

// A command word, its lines of the usage text, and what it leaves to check
// once every argument is read. A new command is a row here, its options' rows
// below and its run in cliCommands.cpp.
struct CommandRow
{
    const char *name;
    Command command;
    const char *synopsis; // after "belvox-cli name "; its further lines under the first
    const char *summary;  // lines that fit 79 columns with the name before the first
    Verdict (*complete)(const CliOptions &options);
};

const CommandRow Commands[] = {
    {"search", Command::Search, "QUERY [--json]",
     "lists the tracks found for QUERY, sorted and numbered as Belvox\n"
     "shows them; --json prints one object per line: artist, title, url.",
     [](const CliOptions &) { return Verdict{}; }},
    {"download", Command::Download,
     "QUERY --pick N[,M...] [--format mp3|m4r]\n[--folder DIR] [--jobs N]",
     "searches the same way and downloads the rows picked into DIR\n"
     "(default: the download folder Belvox remembers) as mp3 (default) or\n"
     "m4r, N at a time (default 4, at most 32); the rest wait their turn.",
     [](const CliOptions &options) {
         return options.picks.empty() ? Verdict{QStringLiteral("download needs --pick N[,M...]")}
                                      : Verdict{};
     }},
    {"make", Command::Make,
     "INPUT [--start TIME] [--end TIME | --length SECONDS]\n"
     "[--fade-in S] [--fade-out S] [--no-level]\n"
     "[--format mp3|m4r] [--output FILE | --folder DIR]",
     "cuts a ringtone from any audio file: [--start, --end) or --length\n"
     "seconds (default 30 s from 0), faded in and out (default 0.5 s and\n"
     "1 s), levelled to -16 LUFS unless --no-level, written as\n"
     "\"ARTIST__TITLE (ringtone).mp3\" or .m4r (at most 40 s) into DIR\n"
     "(default: the download folder) or as FILE; prints the file's path.\n"
     "TIME is seconds (12.5) or m:ss(.s).",
     [](const CliOptions &) { return Verdict{}; }},
};

// The columns where the synopses and the summaries of the usage text begin.
constexpr int SynopsisColumn = 7;
constexpr int SummaryColumn = 10;

// "3", "1,2,7": each a row number from 1; repeats are downloaded once. Whether
// the listing has such a row is known only after the search.
std::optional<std::vector<int>> parsePicks(const QString &text)
{
    std::vector<int> picks;
    QSet<int> seen;
    const QStringList parts = text.split(u',');
    for (const QString &part : parts) {
        bool ok = false;
        const int row = part.trimmed().toInt(&ok);
        if (!ok || row < 1)
            return std::nullopt;
        if (!seen.contains(row)) {
            seen.insert(row);
            picks.push_back(row);
        }
    }
    return picks;
}

Verdict takePicks(CliOptions &options, const QString &value)
{
    const auto picks = parsePicks(value);
    if (!picks)
        return QStringLiteral("--pick needs row numbers from 1, separated by commas");
    options.picks = *picks;
    return {};
}

Verdict takeFormat(CliOptions &options, const QString &value)
{
    if (value == u"mp3")
        options.format = RingtoneFormat::Mp3;
    else if (value == u"m4r")
        options.format = RingtoneFormat::Iphone;
    else
        return QStringLiteral("--format is mp3 or m4r");
    return {};
}

Verdict takeJobs(CliOptions &options, const QString &value)
{
    bool ok = false;
    const int jobs = value.toInt(&ok);
    if (!ok || jobs < 1 || jobs > MaximumJobs)
        return QStringLiteral("--jobs is a number from 1 to %1").arg(MaximumJobs);
    options.jobs = jobs;
    return {};
}

Verdict takeFolder(CliOptions &options, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("--folder needs a folder");
    options.folder = value;
    return {};
}

// An option: the commands that take it and how its value is stored. A flag
// has no value and is given an empty one.
struct OptionRow
{
    const char *name;
    unsigned commands;
    bool takesValue;
    Verdict (*take)(CliOptions &options, const QString &value);
    const char *missingValue; // the error when the value is missing
};

const OptionRow Options[] = {
    {"--json", bit(Command::Search), false,
     [](CliOptions &options, const QString &) {
         options.json = true;
         return Verdict{};
     },
     ""},
    {"--pick", bit(Command::Download), true, takePicks,
     "--pick needs row numbers from 1, separated by commas"},
    {"--format", bit(Command::Download), true, takeFormat, "--format is mp3 or m4r"},
    {"--folder", bit(Command::Download), true, takeFolder, "--folder needs a folder"},
    {"--jobs", bit(Command::Download), true, takeJobs, "--jobs is a number from 1 to 32"},
};
static_assert(MaximumJobs == 32, "the message above names it");

const CommandRow *commandNamed(const QString &name)
{
    for (const CommandRow &row : Commands) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// The option that argument names for command, "--name" or "--name=value".
const OptionRow *optionOf(const QString &argument, Command command)
{
    for (const OptionRow &row : Options) {
        const QLatin1String name(row.name);
        const bool named = argument == name || (row.takesValue && argument.startsWith(name + u'='));
        if (named && (row.commands & bit(command)) != 0)
            return &row;
    }
    return nullptr;
}

// Reads the option at arguments[i], moving i past a separate value.
Verdict takeOption(const OptionRow &row, const QStringList &arguments, qsizetype &i,
                   CliOptions &options)
{
    if (!row.takesValue)
        return row.take(options, QString());
    const QString &argument = arguments[i];
    const QLatin1String name(row.name);
    if (argument.size() > name.size())
        return row.take(options, argument.mid(name.size() + 1));
    if (i + 1 >= arguments.size())
        return QString::fromLatin1(row.missingValue);
    return row.take(options, arguments[++i]);
}

bool isHelp(const QString &argument)
{
    return argument == u"--help" || argument == u"-h";
}

} // namespace

QString CliUsageText()
{
    QString text;
    for (const CommandRow &row : Commands) {
        text += text.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ");
        const QString lead = QStringLiteral("belvox-cli %1 ").arg(QLatin1String(row.name));
        text += lead +
                QString::fromLatin1(row.synopsis)
                    .replace(u'\n', u'\n' + QString(SynopsisColumn + lead.size(), u' ')) +
                u'\n';
    }
    text += QStringLiteral("       belvox-cli --help | --version\n\n");
    for (const CommandRow &row : Commands) {
        const QStringList lines = QString::fromLatin1(row.summary).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString lead = i == 0 ? QString::fromLatin1(row.name) : QString();
            text += lead.leftJustified(SummaryColumn) + lines[i] + u'\n';
        }
    }
    text += QStringLiteral(
        "\nExit status: 0 success, 1 nothing found, 2 a network or file failure (make: a\n"
        "             track that cannot be read, a file that cannot be written),\n"
        "             64 a usage error (make: also times that do not fit the track),\n"
        "             130 interrupted (Ctrl+C, SIGTERM or SIGHUP).\n");
    return text;
}

std::variant<CliOptions, CliUsageError> ParseCliArguments(const QStringList &arguments)
{
    CliOptions options;
    if (arguments.isEmpty())
        return CliUsageError{QStringLiteral("a command is missing (search, download or make)")};

    const QString &word = arguments.first();
    if (isHelp(word))
        return options;
    if (word == u"--version") {
        options.command = Command::Version;
        return options;
    }
    const CommandRow *command = commandNamed(word);
    if (!command)
        return CliUsageError{QStringLiteral("unknown command \"%1\"").arg(word)};
    options.command = command->command;
    if (command->command == Command::Make) {
        options.makeArguments = arguments.mid(1);
        return options;
    }

    bool haveQuery = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (isHelp(argument))
            return CliOptions{};
        if (const OptionRow *option = optionOf(argument, command->command)) {
            if (const Verdict error = takeOption(*option, arguments, i, options))
                return CliUsageError{*error};
        } else if (argument.startsWith(u"--") && argument != u"--") {
            return CliUsageError{QStringLiteral("unknown option \"%1\"").arg(argument)};
        } else if (!haveQuery) {
            options.query =
                argument == u"--" && i + 1 < arguments.size() ? arguments[++i] : argument;
            haveQuery = true;
        } else {
            return CliUsageError{QStringLiteral("one query only; put it in quotes")};
        }
    }
    if (!haveQuery)
        return CliUsageError{QStringLiteral("the query is missing")};
    if (const Verdict error = command->complete(options))
        return CliUsageError{*error};
    return options;
}
