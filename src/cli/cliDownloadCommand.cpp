// belvox-cli download: the search, then the rows picked, each saved under the
// window's name for it.
#include "cli/cliCommands.h"
#include "cli/cliProgress.h"
#include "cli/cliSafeText.h"
#include "cli/cliSearchStep.h"
#include "cli/cliStatus.h"
#include "net/clientSetup.h"
#include "rules/settings/windowSettings.h"
#include "rules/tracks/downloadFileName.h"

#include <QDir>
#include <QFileInfo>

#include <future>

#include <unistd.h>

namespace {

QString downloadFolder(const CliOptions &options)
{
    if (options.folder)
        return QDir::toNativeSeparators(QFileInfo(*options.folder).absoluteFilePath());
    return StoredDownloadFolder();
}

} // namespace

int RunDownloadCommand(const CliOptions &options)
{
    const std::optional<HttpProxy> proxy = CliStoredProxy();
    TResultList list;
    if (const auto status = CliSearch(options, proxy, list))
        return *status;
    const int rows = static_cast<int>(list.size());
    for (const int pick : options.picks) {
        if (pick > rows)
            return CliFail(ExitUsage,
                           QStringLiteral("there is no row %1: the search found %2 tracks")
                               .arg(pick)
                               .arg(rows));
    }
    const QString folder = downloadFolder(options);
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return CliFail(ExitFailure, QStringLiteral("cannot use the folder %1").arg(folder));

    // Each track page is resolved on a thread of its own, as the window's
    // clients are: one client per request, the stored proxy applied.
    std::vector<std::future<QString>> resolutions;
    for (const int pick : options.picks) {
        const QString trackUrl = list[static_cast<size_t>(pick - 1)].url;
        resolutions.push_back(std::async(std::launch::async, [trackUrl, proxy, &options] {
            HttpClient client;
            ApplyCommonSetup(client, proxy);
            return LinkResolution::downloadUrlFromPage(
                LinkResolution::fetchTrackPage(client, trackUrl), options.format);
        }));
    }

    CliProgress progress(isatty(fileno(stdout)) != 0);
    int failures = 0;
    for (size_t i = 0; i < options.picks.size(); ++i) {
        Tmp3 &record = list[static_cast<size_t>(options.picks[i] - 1)];
        const QString resolved = resolutions[i].get();
        if (resolved.isEmpty()) {
            ++failures;
            CliPrintLine(
                stderr,
                "belvox-cli: no file found for row " + QByteArray::number(options.picks[i]) + ": " +
                    CliSafeText::forTerminal(record.artist + QStringLiteral(" --- ") + record.title)
                        .toLocal8Bit());
            continue;
        }
        record.url = resolved;
        record.filename = DownloadFileName::compose(record.artist, record.title, resolved);
        record.path = folder;
        progress.start(options.picks[i], record);
    }
    failures += progress.waitForAll();
    if (progress.interrupted())
        return CliFail(ExitInterrupted, QStringLiteral("interrupted; unfinished files removed"));
    if (failures > 0)
        return CliFail(
            ExitFailure,
            QStringLiteral("%1 of %2 downloads failed").arg(failures).arg(options.picks.size()));
    return ExitSuccess;
}
