#include "cli/cliOptions.h"

#include <algorithm>

namespace {

constexpr int MaximumPicks = 1000; // no listing is longer

// "3", "1,2,7": each a row number from 1; repeats are downloaded once.
std::optional<std::vector<int>> parsePicks(const QString &text)
{
    std::vector<int> picks;
    const QStringList parts = text.split(u',');
    for (const QString &part : parts) {
        bool ok = false;
        const int row = part.trimmed().toInt(&ok);
        if (!ok || row < 1 || row > MaximumPicks)
            return std::nullopt;
        if (std::find(picks.begin(), picks.end(), row) == picks.end())
            picks.push_back(row);
    }
    return picks;
}

// "--name value" or "--name=value".
std::optional<QString> takeValue(const QStringList &arguments, qsizetype &i, const QString &name)
{
    const QString &argument = arguments[i];
    if (argument.startsWith(name + u'='))
        return argument.mid(name.size() + 1);
    if (argument != name || i + 1 >= arguments.size())
        return std::nullopt;
    return arguments[++i];
}

} // namespace

QString CliUsageText()
{
    return QStringLiteral(
        "Usage: belvox-cli search QUERY [--json]\n"
        "       belvox-cli download QUERY --pick N[,M...] [--format mp3|m4r] [--folder DIR]\n"
        "       belvox-cli make INPUT [--start TIME] [--end TIME | --length SECONDS]\n"
        "                      [--fade-in S] [--fade-out S] [--no-level] [--format mp3|m4r]\n"
        "                      [--output FILE | --folder DIR]\n"
        "       belvox-cli --help | --version\n"
        "\n"
        "search    lists the tracks found for QUERY, sorted and numbered as Belvox shows them;\n"
        "          --json prints one object per line: artist, title, url.\n"
        "download  searches the same way and downloads the rows picked, all at once, into DIR\n"
        "          (default: the download folder Belvox remembers) as mp3 (default) or m4r.\n"
        "make      cuts a ringtone from any audio file: [--start, --end) or --length\n"
        "          seconds (default 30 s from 0), faded in and out (default 0.5 s and 1 s),\n"
        "          levelled to -16 LUFS unless --no-level, written as\n"
        "          \"ARTIST__TITLE (ringtone).mp3\" or .m4r (at most 40 s) into DIR (default:\n"
        "          the download folder) or as FILE; prints the file's path. TIME is seconds\n"
        "          (12.5) or m:ss(.s).\n"
        "\n"
        "Exit status: 0 success, 1 nothing found, 2 a network or file failure (make: a\n"
        "track that cannot be read, a file that cannot be written), 64 a usage error or\n"
        "times that do not fit the track.\n");
}

std::variant<CliOptions, CliUsageError> ParseCliArguments(const QStringList &arguments)
{
    CliOptions options;
    if (arguments.isEmpty())
        return CliUsageError{QStringLiteral("a command is missing (search or download)")};

    const QString &command = arguments.first();
    if (command == u"--help" || command == u"-h")
        return options;
    if (command == u"--version") {
        options.command = CliOptions::Command::Version;
        return options;
    }
    if (command == u"search")
        options.command = CliOptions::Command::Search;
    else if (command == u"download")
        options.command = CliOptions::Command::Download;
    else
        return CliUsageError{QStringLiteral("unknown command \"%1\"").arg(command)};

    const bool download = options.command == CliOptions::Command::Download;
    bool havePicks = false;
    bool haveQuery = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--help" || argument == u"-h") {
            options = CliOptions{};
            return options;
        }
        if (!download && argument == u"--json") {
            options.json = true;
        } else if (download && argument.startsWith(u"--pick")) {
            const auto value = takeValue(arguments, i, QStringLiteral("--pick"));
            const auto picks = value ? parsePicks(*value) : std::nullopt;
            if (!picks)
                return CliUsageError{
                    QStringLiteral("--pick needs row numbers from 1, separated by commas")};
            options.picks = *picks;
            havePicks = true;
        } else if (download && argument.startsWith(u"--format")) {
            const auto value = takeValue(arguments, i, QStringLiteral("--format"));
            if (value == u"mp3")
                options.format = RingtoneFormat::Mp3;
            else if (value == u"m4r")
                options.format = RingtoneFormat::Iphone;
            else
                return CliUsageError{QStringLiteral("--format is mp3 or m4r")};
        } else if (download && argument.startsWith(u"--folder")) {
            const auto value = takeValue(arguments, i, QStringLiteral("--folder"));
            if (!value || value->isEmpty())
                return CliUsageError{QStringLiteral("--folder needs a folder")};
            options.folder = *value;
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
    if (download && !havePicks)
        return CliUsageError{QStringLiteral("download needs --pick N[,M...]")};
    return options;
}
