/*
 * Runs one update check on the calling thread. It recovers an interrupted install, checks the
 * connection to the endpoint's host, fetches a small reply, verifies its signature against
 * PublicKey, parses it as a control file and compares its version with the running one. Each early
 * stop has its own UpdateOutcome, and HTTP and update errors are caught and returned as outcomes.
 * When the update goes ahead, each listed file is fetched into staging or scratch, cabinets are
 * unpacked into staging, and the installer receives all the names. DoUpdate then adds the restart
 * question.
 */
#include "update/webUpdate.h"

#include "net/httpClient.h"
#include "rules/versionInfo.h"
#include "update/webUpdateCabinet.h"
#include "update/webUpdateConnectivity.h"
#include "update/webUpdateControlFile.h"
#include "update/webUpdateError.h"
#include "update/webUpdateFetch.h"
#include "update/webUpdateInstaller.h"
#include "update/webUpdateRestart.h"
#include "update/webUpdateSignature.h"
#include "update/webUpdateUserInterface.h"
#include "update/webUpdateVersion.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// A control file is a few lines; anything much longer is not one.
constexpr qint64 MaxControlFileBytes = 64 * 1024;
// Update files may be large, but a transfer that stalls this long is given up.
constexpr int FileConnectTimeoutSeconds = 10;
constexpr int FileStallSeconds = 10;

// The listed file names, as passed to canInstall.
std::vector<QString> fileNames(const UpdateControl &control)
{
    std::vector<QString> names;
    for (const UpdateFile &file : control.files)
        names.push_back(file.name);
    return names;
}

} // namespace

// Restarting relaunches the application unless OnRestart is replaced.
WebUpdate::WebUpdate() : OnRestart(RelaunchApplication) {}

WebUpdate::~WebUpdate() = default;

void WebUpdate::configure(HttpClient &client) const
{
    client.setUserAgent(Agent);
    // The system's proxy settings, never the proxy the user set for searches.
    client.useEnvironmentProxy();
    client.setFollowRedirects(true);
}

UpdateOutcome WebUpdate::DoUpdate()
{
    const UpdateOutcome outcome = checkAndInstall();
    // Asked only once the staging folder is gone, however long the answer takes.
    if (outcome == UpdateOutcome::Installed && UserInterface &&
        UserInterface->confirmRestart(
            QStringLiteral("A new version of Belvox has been installed. Restart Belvox now?")) &&
        OnRestart)
        OnRestart();
    // The outcome is returned whatever the restart answer.
    return outcome;
}

UpdateOutcome WebUpdate::checkAndInstall()
{
    UpdateInstaller installer(InstallDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                   : InstallDir);
    // Runs before the network check, so an interrupted install is recovered even when offline.
    installer.recoverInterrupted();

    // The host alone: a long token may carry line breaks that no URL parser accepts.
    const QString host = QUrl(URL.section(u'?', 0, 0)).host();
    // An empty URL also counts as offline, before any connection is attempted.
    if (URL.isEmpty() || !UpdateConnectivity::hasConnectionTo(host))
        return UpdateOutcome::Offline;

    QByteArray reply;
    try {
        HttpClient client;
        configure(client);
        client.setTotalTimeout(ReplyTimeoutMs);
        reply = fetchSmallBody(client, URL, MaxControlFileBytes);
    } catch (const HttpError &) {
        // A failure of either kind means no usable answer arrived.
        return UpdateOutcome::NoReply;
    } catch (const UpdateError &) {
        return UpdateOutcome::NoReply;
    }

    // Only a body that passes verification is parsed; anything else ends as Unusable.
    const std::optional<QByteArray> body = UpdateSignature::verifiedBody(reply, PublicKey);
    if (!body)
        return UpdateOutcome::Unusable;
    const std::optional<UpdateControl> control = parseControlFile(
        *body, ControlFileFormats{DateFormat, DateSeparator, TimeFormat, TimeSeparator});
    if (!control)
        return UpdateOutcome::Unusable;

    // An unparsable running version leaves running empty, so nothing counts as newer and the
    // result is UpToDate.
    const auto running = UpdateVersion::parse(CurrentVersion.isEmpty() ? VersionInfo::FileVersion()
                                                                       : CurrentVersion);
    const bool newer = running && control->version > *running;
    const bool installable = installer.canInstall(fileNames(*control));
    bool allow = newer && installable;
    // The handler sees message and param even when the update will not go ahead; the checks below
    // return before allow counts if the version is not newer or the folder not installable.
    if (OnCustomValidate)
        OnCustomValidate(control->message, control->param, allow);
    // The order decides the outcome: an old version reports UpToDate even when the folder is also
    // not installable.
    if (!newer)
        return UpdateOutcome::UpToDate;
    if (!installable)
        return UpdateOutcome::NotInstallable;
    if (!allow)
        return UpdateOutcome::Vetoed;

    try {
        downloadAndInstall(installer, *control);
    } catch (const HttpError &) {
        return UpdateOutcome::Failed;
    } catch (const UpdateError &) {
        return UpdateOutcome::Failed;
    }
    return UpdateOutcome::Installed;
}

void WebUpdate::downloadAndInstall(UpdateInstaller &installer, const UpdateControl &control) const
{
    HttpClient client;
    configure(client);
    client.setConnectTimeout(FileConnectTimeoutSeconds);
    client.setLowSpeedLimit(1, FileStallSeconds);

    std::unique_ptr<UpdateProgress> progress;
    if (ShowDownloadProgress && UserInterface) {
        // The progress total is the sum of the sizes stated in the control file.
        qint64 total = 0;
        for (const UpdateFile &file : control.files)
            total += file.size;
        progress = UserInterface->showProgress(total);
    }

    std::vector<QString> names;
    std::vector<QString> cabinets;
    qint64 done = 0;
    for (const UpdateFile &file : control.files) {
        // Cabinets go to scratch and are unpacked later; other files go straight to staging.
        const bool unpack = ExtractCAB && isCabinetName(file.name);
        const QString path =
            (unpack ? installer.scratchDir() : installer.stagedFilesDir()) + u'/' + file.name;
        fetchVerifiedFile(client, file, path, [&](qint64 received) {
            if (!progress)
                return;
            // Progress counts across files: done holds the stated sizes of the files already
            // fetched.
            progress->setReceived(done + received);
            // Cancel is thrown as an UpdateError, which checkAndInstall turns into Failed.
            if (progress->cancelled())
                throw UpdateError("cancelled by the user");
        });
        done += file.size;
        if (unpack)
            cabinets.push_back(path);
        else
            names.push_back(file.name);
    }
    // Unpacking starts only after every file has arrived, so a failed download leaves no cabinet
    // unpacked.
    for (const QString &cabinet : cabinets) {
        const std::vector<QString> unpacked =
            unpackCabinet(cabinet, installer.stagedFilesDir(), MaxUpdateFileSize);
        names.insert(names.end(), unpacked.begin(), unpacked.end());
    }
    // The progress window closes before installing.
    progress.reset();
    // names holds the plain files plus everything unpacked from cabinets.
    installer.install(names);
}
