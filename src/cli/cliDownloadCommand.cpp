// belvox-cli download: the search, then the rows picked, each saved under the
// window's name for it.
#include "cli/cliCommands.h"
#include "cli/cliDownloads.h"
#include "cli/cliSafeText.h"
#include "cli/cliSearchStep.h"
#include "cli/cliStatus.h"
#include "cli/cliStop.h"
#include "rules/settings/windowSettings.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString downloadFolder(const CliOptions &options)
{
    // A folder given on the command line is made absolute against the working directory before it
    // is created or shown.
    if (options.folder)
        return QDir::toNativeSeparators(QFileInfo(*options.folder).absoluteFilePath());
    return StoredDownloadFolder();
}

} // namespace

int RunDownloadCommand(const CliOptions &options)
{
    const std::optional<HttpProxy> proxy = CliStoredProxy();
    TResultList list;
    // When the search returns a status, the command ends with it before any pick is checked.
    if (const auto status = CliSearch(options, proxy, list))
        return *status;
    const int rows = static_cast<int>(list.size());
    // Every pick is checked before any folder is made, so one row past the listing fails the whole
    // command with the usage status. The parser only accepts picks of 1 or more, so pick - 1 below
    // is a valid index into the list.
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
    // Only the remembered folder is named here, because the user did not type it.
    if (!options.folder)
        CliPrintLine(stderr, "Saving to " + CliSafeText::forTerminal(folder).toLocal8Bit());

    CliStream out(stdout);
    CliDownloads downloads({folder, options.format, proxy, options.jobs}, out,
                           isatty(STDOUT_FILENO) != 0);
    for (const int pick : options.picks)
        downloads.add(pick, list[static_cast<size_t>(pick - 1)]);
    const int failures = downloads.run();
    // Notes held back during the redraws are printed once the last frame is drawn.
    for (const QString &note : downloads.notes())
        CliPrintLine(stderr, note.toLocal8Bit());
    // An interruption is checked before failures, so a stopped run exits with the interrupted
    // status even when some downloads failed.
    if (downloads.interrupted() || CliStop::requested())
        return CliFail(ExitInterrupted, QStringLiteral("interrupted; unfinished files removed"));
    if (failures > 0)
        return CliFail(
            ExitFailure,
            QStringLiteral("%1 of %2 downloads failed").arg(failures).arg(options.picks.size()));
    return ExitSuccess;
}
