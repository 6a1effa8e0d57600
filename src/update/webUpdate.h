#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class HttpClient;
class UpdateInstaller;
class UpdateUserInterface;
struct UpdateControl;

// How an update run ended.
enum class UpdateOutcome
{
    Offline,        // no network: nothing was attempted
    NoReply,        // the endpoint could not be reached or gave no answer in time
    Unusable,       // the reply is not a control file signed with PublicKey
    UpToDate,       // the offered version is not newer than the running one
    NotInstallable, // the installation folder may not be changed by this user
    Vetoed,         // the validation handler refused the update
    Failed,         // a file failed to arrive or verify, or installing failed; nothing changed
    Installed,      // the new files are in place
};

// Asks the product's update endpoint for a newer version and installs it.
// docs/update-format.md describes the reply and the installation.
//
// Everything runs on the calling thread: DoUpdate() returns when the run is
// over. It never shows an error; its only question is whether to restart
// after an installed update, asked through UserInterface.
class WebUpdate
{
public:
    WebUpdate();
    ~WebUpdate();
    WebUpdate(const WebUpdate &) = delete;
    WebUpdate &operator=(const WebUpdate &) = delete;

    QString URL;
    QString Agent = QStringLiteral("TWebUpdate");
    bool ExtractCAB = true;           // cabinet archives among the files are unpacked
    bool ShowDownloadProgress = true; // a progress window while files download
    // How dates and times in the reply are written (Delphi-style letters).
    QString DateFormat = QStringLiteral("dd/mm/yyyy");
    QString DateSeparator = QStringLiteral("/");
    QString TimeFormat = QStringLiteral("hh:nn");
    QString TimeSeparator = QStringLiteral(":");
    // The longest wait for the reply, connecting included.
    int ReplyTimeoutMs = 10000;
    // The Ed25519 key the reply must be signed with; without it nothing installs.
    QByteArray PublicKey;
    // The folder of the running program unless set.
    QString InstallDir;
    // The running program's file version unless set.
    QString CurrentVersion;
    // The progress window and the restart question; without it the run shows
    // nothing and an installed update waits for the next start.
    UpdateUserInterface *UserInterface = nullptr;

    // Called once per run with a usable reply; allow is true when the update
    // would go ahead. The handler can only veto: an update that is not newer
    // or not installable never goes ahead.
    std::function<void(const QString &msg, const QString &param, bool &allow)> OnCustomValidate;
    // Runs when the user agrees to restart after an installed update;
    // relaunches the program unless replaced.
    std::function<void()> OnRestart;

    UpdateOutcome DoUpdate();

private:
    UpdateOutcome checkAndInstall();
    void configure(HttpClient &client) const;
    void downloadAndInstall(UpdateInstaller &installer, const UpdateControl &control) const;
};
