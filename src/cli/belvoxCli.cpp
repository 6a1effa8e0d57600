// belvox-cli: the search and the downloads of the Belvox window, from a
// terminal. It reads the same settings and applies the same rules; it links
// neither QtGui nor QtWidgets.
#include "cli/cliOptions.h"
#include "cli/cliOutput.h"
#include "cli/cliProgress.h"
#include "cli/makeCommand.h"
#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "rules/settings/downloadFolder.h"
#include "rules/settings/windowSettings.h"
#include "rules/site/linkResolution.h"
#include "rules/site/siteAddresses.h"
#include "rules/site/textRules.h"
#include "rules/site/urlJoin.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "rules/versionInfo.h"
#include "workers/apiAudikoGet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <future>
#include <optional>

#include <unistd.h>

namespace {

// Process exit statuses, so a script can tell an empty search (1) from a failure (2) and a bad
// command line (64).
enum ExitStatus
{
    ExitSuccess = 0,
    ExitNothingFound = 1,
    ExitFailure = 2,
    ExitUsage = 64,
    ExitInterrupted = 130, // as a shell reports a program ended by Ctrl+C
};

// Flushes after every line, so each line shows at once even when the stream is a pipe.
void printLine(std::FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Prefixes the program name, prints in the local encoding and returns status, so a caller can
// return its result directly.
int failWith(int status, const QString &message)
{
    printLine(stderr, "belvox-cli: " + message.toLocal8Bit());
    return status;
}

// The proxy the window would use: the stored settings, decided by the same
// rule; an unusable port is reported as the window reports it.
std::optional<HttpProxy> storedProxy()
{
    // The run goes on after a port warning, with whatever proxy the decision holds.
    const ProxyDecision decision = DecideProxy(StoredProxyFields());
    if (decision.portInvalid)
        printLine(stderr, "belvox-cli: Please, check proxy port");
    return decision.proxy;
}

struct SearchResult
{
    TResultList list;
    bool siteUnreachable = false; // the first page could not be fetched
    QString error;                // the worker's failure text, if any
};

// Runs the search worker's body on this thread and returns once it has finished; the list is
// filled in place through the pointer and then sorted.
SearchResult search(const QString &query, const std::optional<HttpProxy> &proxy)
{
    SearchResult result;
    std::atomic<bool> done{false};
    TapiAudikoGetThread worker;
    worker.query = query;
    worker.proxy = proxy;
    worker.list = &result.list;
    worker.done = &done;
    worker.showError = [&result](const QString &text) { result.error = text; };
    worker.Execute(); // the thread body, run here: there is no window to keep alive
    result.siteUnreachable = worker.firstPageFailed();
    SortResults(result.list);
    return result;
}

// The search common to both commands; a status when it ended the run.
std::optional<int> searchOrFail(const CliOptions &options, const std::optional<HttpProxy> &proxy,
                                SearchResult &result)
{
    // The query is trimmed before it is measured: "  ab " becomes "ab", two characters, and ends
    // the run with 64 before any request.
    if (TextRules::trimmed(options.query).size() < 3)
        return failWith(ExitUsage,
                        QStringLiteral("Search query must be at least 3 characters long, sorry."));
    result = search(TextRules::trimmed(options.query), proxy);
    // A worker's failure ends the run even when rows were found; only the text before the first
    // carriage return is printed.
    if (!result.error.isEmpty())
        return failWith(ExitFailure, result.error.section(u'\r', 0, 0));
    // An empty list is a failure (2) only when the first page could not be fetched; otherwise it
    // is an empty result (1).
    if (result.list.empty() && result.siteUnreachable)
        return failWith(ExitFailure, QStringLiteral("the ringtone site could not be reached"));
    if (result.list.empty())
        return failWith(ExitNothingFound, QStringLiteral("Sorry, nothing found."));
    return std::nullopt;
}

int runSearch(const CliOptions &options)
{
    SearchResult result;
    if (const auto status = searchOrFail(options, storedProxy(), result))
        return *status;
    // One write for the whole listing: a thousand rows leave at once.
    const int rows = static_cast<int>(result.list.size());
    QByteArray listing;
    for (int i = 0; i < rows; ++i) {
        const Tmp3 &record = result.list[static_cast<size_t>(i)];
        // JSON lines carry the record's address joined onto the site root; text lines get the row
        // number, counted from 1, and the row count.
        listing += options.json ? CliOutput::jsonLine(record, joinOnRoot(SiteRoot(), record.url))
                                : CliOutput::listingLine(i + 1, rows, record).toLocal8Bit();
        listing += '\n';
    }
    // A short write or a failed flush ends the run with 2.
    if (std::fwrite(listing.constData(), 1, static_cast<size_t>(listing.size()), stdout) !=
            static_cast<size_t>(listing.size()) ||
        std::fflush(stdout) != 0)
        return failWith(ExitFailure, QStringLiteral("the listing could not be written"));
    return ExitSuccess;
}

QString downloadFolder(const CliOptions &options)
{
    // A folder given on the command line is made absolute against the current directory and given
    // native separators.
    if (options.folder)
        return QDir::toNativeSeparators(QFileInfo(*options.folder).absoluteFilePath());
    return StoredDownloadFolder();
}

int runDownload(const CliOptions &options)
{
    const std::optional<HttpProxy> proxy = storedProxy();
    SearchResult result;
    if (const auto status = searchOrFail(options, proxy, result))
        return *status;
    const int rows = static_cast<int>(result.list.size());
    // Every pick is checked before any track page is fetched: asking for row 7 of 5 ends the run
    // with 64 and downloads nothing.
    for (const int pick : options.picks) {
        if (pick > rows)
            return failWith(ExitUsage,
                            QStringLiteral("there is no row %1: the search found %2 tracks")
                                .arg(pick)
                                .arg(rows));
    }
    const QString folder = downloadFolder(options);
    // An empty name, a folder that cannot be made, or a path that is a file all end the run with
    // 2.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return failWith(ExitFailure, QStringLiteral("cannot use the folder %1").arg(folder));

    // Each track page is resolved on a thread of its own, as the window's
    // clients are: one client per request, the stored proxy applied.
    std::vector<std::future<QString>> resolutions;
    for (const int pick : options.picks) {
        const QString trackUrl = result.list[static_cast<size_t>(pick - 1)].url;
        // All track pages are fetched at once, each on its own thread; options is captured by
        // reference, and every future is read below while options still lives.
        resolutions.push_back(std::async(std::launch::async, [trackUrl, proxy, &options] {
            HttpClient client;
            ApplyCommonSetup(client, proxy);
            return LinkResolution::downloadUrlFromPage(
                LinkResolution::fetchTrackPage(client, trackUrl), options.format);
        }));
    }

    // The progress display is told whether stdout is a terminal.
    CliProgress progress(isatty(fileno(stdout)) != 0);
    int failures = 0;
    for (size_t i = 0; i < options.picks.size(); ++i) {
        Tmp3 &record = result.list[static_cast<size_t>(options.picks[i] - 1)];
        // Results are taken in pick order; get waits for that pick's page and rethrows its
        // thread's exception, which main turns into status 2.
        const QString resolved = resolutions[i].get();
        // A pick without a file is counted and reported, and the other picks go on.
        if (resolved.isEmpty()) {
            ++failures;
            printLine(stderr,
                      "belvox-cli: no file found for row " + QByteArray::number(options.picks[i]) +
                          ": " +
                          (record.artist + QStringLiteral(" --- ") + record.title).toLocal8Bit());
            continue;
        }
        record.url = resolved;
        record.filename = DownloadFileName::compose(record.artist, record.title, resolved);
        record.path = folder;
        // Only picks whose address was resolved reach the progress display.
        progress.start(options.picks[i], record);
    }
    // waitForAll adds the failed transfers; an interruption is reported before any failure count.
    failures += progress.waitForAll();
    if (progress.interrupted())
        return failWith(ExitInterrupted, QStringLiteral("interrupted; unfinished files removed"));
    // With picks 1, 3 and 4, one page unresolved and one transfer failed, this reads "2 of 3
    // downloads failed".
    if (failures > 0)
        return failWith(
            ExitFailure,
            QStringLiteral("%1 of %2 downloads failed").arg(failures).arg(options.picks.size()));
    return ExitSuccess;
}

} // namespace

int main(int argc, char *argv[])
{
    // Built first: the arguments and the application name come from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("belvox-cli"));
    QCoreApplication::setApplicationVersion(VersionInfo::ProductVersion());

    // mid(1) drops the program name.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Checked before the parser, so "make" takes arguments of its own.
    if (arguments.value(0) == u"make") // a ringtone from a local file: no network
        return RunMakeCommand(arguments.mid(1));
    const auto parsed = ParseCliArguments(arguments);
    // The usage text goes to stderr ahead of the specific error; the status is 64.
    if (const auto *error = std::get_if<CliUsageError>(&parsed)) {
        std::fputs(CliUsageText().toLocal8Bit().constData(), stderr);
        return failWith(ExitUsage, error->message);
    }
    const CliOptions &options = std::get<CliOptions>(parsed);
    // A std::exception from global setup or either command ends the run with 2 and its message.
    try {
        HttpClient::globalInit();
        switch (options.command) {
        case CliOptions::Command::Help:
            std::fputs(CliUsageText().toLocal8Bit().constData(), stdout);
            return ExitSuccess;
        case CliOptions::Command::Version:
            printLine(stdout, "belvox-cli " + VersionInfo::ProductVersion().toLocal8Bit());
            return ExitSuccess;
        case CliOptions::Command::Search:
            return runSearch(options);
        case CliOptions::Command::Download:
            return runDownload(options);
        }
    } catch (const std::exception &error) {
        return failWith(ExitFailure, QString::fromLocal8Bit(error.what()));
    }
    // Reached only for a command outside the four cases.
    return ExitSuccess;
}
