// Whole update runs of the component against the local endpoint, installing
// into a temporary folder.
#include "rules/settings/updateToken.h"
#include "testsite/cabinetWriter.h"
#include "testsite/updateEndpoint.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/messageBox.h"
#include "ui/widgets/webUpdateProgress.h"
#include "update/webUpdate.h"
#include "update/webUpdateConnectivity.h"
#include "update/webUpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The version of the installation the component starts from. The update token in the URL is built
// from it.
const QString Running = QStringLiteral("2.1.1.138");

// One run's world: the endpoint, a signing key, an installation of the
// running version, and a component pointed at all three.
class UpdateRun
{
public:
    UpdateRun()
    {
        // The old installation has exactly two files. untouched() checks against this pair.
        write("belvox", "old program");
        write("readme.txt", "old readme");
        update.URL = endpoint.root() + QStringLiteral("/update/process.php?version=") +
                     BuildUpdateToken(Running);
        update.PublicKey = keys.publicKey;
        update.InstallDir = installation.path();
        update.CurrentVersion = Running;
        update.UserInterface = &windows;
        update.OnRestart = [this] { ++restarts; };
        // Records the message, the parameter and the allow flag as they arrived, before the extra
        // validate handler can change the flag. A "deny" entry is therefore the component's own
        // decision.
        update.OnCustomValidate = [this](const QString &msg, const QString &param, bool &allow) {
            validations << QStringList{msg, param, allow ? "allow" : "deny"};
            if (validate)
                validate(msg, param, allow);
        };
        MessageBox::setResponder([this](MessageBox::Kind, const QString &text) {
            messages << text;
            // The subfolders, hidden ones included, as they stand at the moment the restart
            // question is asked.
            foldersWhenAsked = QDir(installation.path())
                                   .entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            // restartAnswer decides the reply to the question, and so whether OnRestart runs.
            return restartAnswer;
        });
    }
    ~UpdateRun()
    {
        // The responder is reset so later code shows real boxes. Owner permissions are restored
        // because readOnlyInstallationIsLeftAlone removes write access, and the temporary folder
        // is removed only after this body, when its member is destroyed.
        MessageBox::setResponder({});
        QFile::setPermissions(installation.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadUser |
                                                       QFile::WriteUser | QFile::ExeUser);
    }

    static UpdateRelease newerRelease()
    {
        UpdateRelease release;
        // One build above Running. It replaces "belvox", adds "lib.dat" and leaves "readme.txt"
        // alone.
        release.version = QStringLiteral("2.1.1.139");
        release.param = QStringLiteral("see you");
        release.files = {{"belvox", "new program"}, {"lib.dat", "new library"}};
        return release;
    }
    void offer(const UpdateRelease &release)
    {
        // publish() returns the control file for the release. It is signed with this run's secret
        // key and served as the answer.
        endpoint.answerWith(UpdateSignature::sign(endpoint.publish(release), keys.secretKey));
    }

    void write(const QString &name, const QByteArray &data)
    {
        QFile file(installation.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(installation.filePath(name));
        // "<missing>" never equals real file contents, so an absent file fails any contents
        // compare.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The old installation, complete and without anything added or left over.
    bool untouched() const
    {
        // The listing includes hidden entries and folders, so leftover staging or backup folders
        // fail the check, as does any added file.
        return QDir(installation.path())
                       .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList({"belvox", "readme.txt"}) &&
               read("belvox") == "old program" && read("readme.txt") == "old readme";
    }

    UpdateEndpoint endpoint;
    // A new key pair for every run, so a signature from another run's key does not verify.
    UpdateSignature::KeyPair keys = UpdateSignature::generateKeyPair();
    QTemporaryDir installation;
    UpdateWindows windows;
    WebUpdate update;
    // An optional extra handler called after recording. It may change allow.
    std::function<void(const QString &, const QString &, bool &)> validate;
    QList<QStringList> validations;
    QStringList messages;
    QStringList foldersWhenAsked;
    bool restartAnswer = true;
    int restarts = 0;
};

} // namespace

class TestUpdateRun : public QObject
{
    Q_OBJECT

private:
    // The main window only for its validation handler.
    std::unique_ptr<T_mainForm> m_form;

private Q_SLOTS:
    // One main form for the whole case; validationMessageDecides uses only its validation handler.
    void initTestCase() { m_form = std::make_unique<T_mainForm>(); }
    void cleanupTestCase() { m_form.reset(); }

    void newerVersionIsInstalledAndRestartRequested()
    {
        UpdateRun run;
        run.offer(UpdateRun::newerRelease());
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Installed);
        QCOMPARE(run.read("belvox"), "new program");
        QCOMPARE(run.read("lib.dat"), "new library");
        QCOMPARE(run.read("readme.txt"), "old readme");
        // The endpoint records the version each request's token carried, shown in the form the
        // endpoint reads back.
        QCOMPARE(run.endpoint.receivedVersions(), QStringList{"DEZ/2.1.1.138"});
        QCOMPARE(run.validations, (QList<QStringList>{{"", "see you", "allow"}}));
        QCOMPARE(run.messages,
                 QStringList{"A new version of Belvox has been installed. Restart Belvox now?"});
        QCOMPARE(run.restarts, 1);
        // Staging and backups were gone before the question came.
        QCOMPARE(run.foldersWhenAsked, QStringList());
    }

    // A token of several lines keeps its CR LF on the way; the endpoint reads it back.
    void longTokenReachesTheEndpoint()
    {
        UpdateRun run;
        // 150 characters make the token long enough to span lines joined by CR LF, which the next
        // check confirms.
        const QString version = QString(150, u'7');
        run.update.URL = run.endpoint.root() + QStringLiteral("/update/process.php?version=") +
                         BuildUpdateToken(version);
        QVERIFY(run.update.URL.contains(QStringLiteral("\r\n")));
        run.endpoint.answerWith("no control file");
        // An unusable answer still arrives after the request, so the version reaches the endpoint
        // anyway.
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Unusable);
        QCOMPARE(run.endpoint.receivedVersions(), QStringList{"DEZ/" + version});
    }

    void declinedRestartKeepsRunning()
    {
        UpdateRun run;
        run.restartAnswer = false;
        run.offer(UpdateRun::newerRelease());
        // Declining the restart does not undo the install; it only skips OnRestart.
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Installed);
        QCOMPARE(run.read("belvox"), "new program");
        QCOMPARE(run.messages.size(), 1);
        QCOMPARE(run.restarts, 0);
    }

    // The run is synchronous, so a timer only fires while the progress
    // window lets events through, and then sees that window.
    void progressWindowWhileDownloading_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addRow("shown") << true;
        QTest::addRow("switched off") << false;
    }
    void progressWindowWhileDownloading()
    {
        QFETCH(bool, show);
        UpdateRun run;
        run.update.ShowDownloadProgress = show;
        run.offer(UpdateRun::newerRelease());
        QStringList seen;
        QTimer probe;
        // A zero-interval timer fires whenever events are processed. It records the label of every
        // visible progress dialog among the top-level windows.
        connect(&probe, &QTimer::timeout, this, [&seen] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QProgressDialog *>(widget);
                    dialog && dialog->isVisible())
                    seen << dialog->labelText();
            }
        });
        probe.start(0);
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Installed);
        probe.stop();
        QCOMPARE(!seen.isEmpty(), show);
        // After the run no progress dialog remains as a top-level widget at all, not merely a
        // hidden one.
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog *>(widget));
    }

    void validationMessageDecides_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("installed");
        // Only the exact text "EXPIRED" vetoes. Lower case, a trailing blank, an empty text or any
        // other text installs.
        QTest::addRow("EXPIRED") << "EXPIRED" << false;
        QTest::addRow("lower case") << "expired" << true;
        QTest::addRow("trailing blank") << "EXPIRED " << true;
        QTest::addRow("empty") << "" << true;
        QTest::addRow("other text") << "Thanks for using Belvox" << true;
    }
    void validationMessageDecides()
    {
        QFETCH(QString, message);
        QFETCH(bool, installed);
        UpdateRun run;
        run.validate = [this](const QString &msg, const QString &param, bool &allow) {
            // The main form's handler decides, as the program does, with the release's message as
            // msg.
            m_form->WebUpdate1CustomValidate(msg, param, allow);
        };
        UpdateRelease release = UpdateRun::newerRelease();
        release.message = message;
        run.offer(release);
        QCOMPARE(run.update.DoUpdate(),
                 installed ? UpdateOutcome::Installed : UpdateOutcome::Vetoed);
        QCOMPARE(run.validations.size(), 1);
        QCOMPARE(run.validations[0][0], message);
        QCOMPARE(run.read("belvox"), installed ? "new program" : "old program");
        QCOMPARE(run.restarts, installed ? 1 : 0);
        if (!installed) {
            QVERIFY(run.untouched());
            // A vetoed run fetches no file, changes nothing and asks no question.
            QCOMPARE(run.endpoint.fileRequests(), 0);
            QCOMPARE(run.messages, QStringList());
        }
    }

    void versionNotNewerIsNotInstalled_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("handlerForcesAllow");
        QTest::addRow("same version") << "2.1.1.138" << false;
        QTest::addRow("older, fewer parts") << "2.1" << false;
        QTest::addRow("older build") << "2.1.1.137" << false;
        QTest::addRow("older major") << "1.9.9.999" << false;
        // The component already denies a version that is not newer. A handler that sets allow back
        // to true still ends UpToDate.
        QTest::addRow("handler cannot force it") << "2.1.1.137" << true;
    }
    void versionNotNewerIsNotInstalled()
    {
        QFETCH(QString, version);
        QFETCH(bool, handlerForcesAllow);
        UpdateRun run;
        if (handlerForcesAllow)
            run.validate = [](const QString &, const QString &, bool &allow) { allow = true; };
        UpdateRelease release = UpdateRun::newerRelease();
        release.version = version;
        run.offer(release);
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::UpToDate);
        QCOMPARE(run.validations.size(), 1);
        QCOMPARE(run.validations[0][2], "deny");
        QVERIFY(run.untouched());
        QCOMPARE(run.endpoint.fileRequests(), 0);
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.restarts, 0);
    }

    void tamperingInstallsNothing_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addRow("first file changed") << "first file changed" << UpdateOutcome::Failed;
        QTest::addRow("last file changed") << "last file changed" << UpdateOutcome::Failed;
        QTest::addRow("file longer") << "file longer" << UpdateOutcome::Failed;
        QTest::addRow("file shorter") << "file shorter" << UpdateOutcome::Failed;
        QTest::addRow("file missing") << "file missing" << UpdateOutcome::Failed;
        QTest::addRow("signed with another key") << "other key" << UpdateOutcome::Unusable;
        QTest::addRow("version edited after signing")
            << "control file edited" << UpdateOutcome::Unusable;
    }
    void tamperingInstallsNothing()
    {
        QFETCH(QString, tampering);
        QFETCH(UpdateOutcome, outcome);
        UpdateRun run;
        // The control file and its signature are made separately, so either the served files or
        // the signed reply can be altered afterwards.
        const QByteArray control = run.endpoint.publish(UpdateRun::newerRelease());
        QByteArray reply = UpdateSignature::sign(control, run.keys.secretKey);
        // Changed, longer, shorter or missing files end Failed. A wrong key or an edited control
        // file makes the reply itself Unusable.
        if (tampering == "first file changed")
            run.endpoint.serveFile("belvox", "evil program");
        else if (tampering == "last file changed")
            run.endpoint.serveFile("lib.dat", "evil library");
        else if (tampering == "file longer")
            run.endpoint.serveFile("lib.dat", "new library and more");
        else if (tampering == "file shorter")
            run.endpoint.serveFile("lib.dat", "new");
        else if (tampering == "file missing")
            run.endpoint.removeFile("lib.dat");
        else if (tampering == "other key")
            reply = UpdateSignature::sign(control, UpdateSignature::generateKeyPair().secretKey);
        else if (tampering == "control file edited")
            reply.replace("version=2.1.1.139", "version=2.1.1.140");
        run.endpoint.answerWith(reply);

        QCOMPARE(run.update.DoUpdate(), outcome);
        QVERIFY(run.untouched());
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.restarts, 0);
    }

    void cabinetArchives_data()
    {
        QTest::addColumn<bool>("extract");
        QTest::addColumn<QStringList>("installed");
        QTest::addRow("unpacked") << true << QStringList{"belvox", "lib.dat", "plugin.so"};
        QTest::addRow("kept whole") << false << QStringList{"belvox", "pack.cab"};
    }
    void cabinetArchives()
    {
        QFETCH(bool, extract);
        QFETCH(QStringList, installed);
        UpdateRun run;
        // With extraction on, the archive's files are unpacked and the archive itself is not kept.
        // With it off, "pack.cab" is installed whole.
        run.update.ExtractCAB = extract;
        UpdateRelease release = UpdateRun::newerRelease();
        release.files = {
            {"belvox", "new program"},
            {"pack.cab", cabinetArchive({{"lib.dat", "new library"}, {"plugin.so", "plugin"}})}};
        run.offer(release);
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Installed);
        // The listing is sorted by name, so the expected list plus "readme.txt" is in alphabetical
        // order: belvox, lib.dat, plugin.so, readme.txt.
        QCOMPARE(QDir(run.installation.path()).entryList(QDir::Files | QDir::Hidden),
                 installed + QStringList{"readme.txt"});
        QCOMPARE(run.read("belvox"), "new program");
        if (extract) {
            QCOMPARE(run.read("lib.dat"), "new library");
            QCOMPARE(run.read("plugin.so"), "plugin");
        }
    }

    void damagedCabinetInstallsNothing()
    {
        UpdateRun run;
        UpdateRelease release = UpdateRun::newerRelease();
        const QByteArray cabinet = cabinetArchive({{"lib.dat", "new library"}});
        // The last 4 bytes are cut off. Even "belvox", which arrived intact, must not be
        // installed.
        release.files.push_back({"pack.cab", cabinet.first(cabinet.size() - 4)});
        run.offer(release);
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::Failed);
        QVERIFY(run.untouched());
    }

    void readOnlyInstallationIsLeftAlone()
    {
        UpdateRun run;
        run.offer(UpdateRun::newerRelease());
        // The owner loses write access to the installation folder, so nothing can be replaced
        // there.
        QVERIFY(QFile::setPermissions(run.installation.path(),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                          QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::ExeOther));
        // Found before any download: the validation handler receives "deny" and no file is
        // requested.
        QCOMPARE(run.update.DoUpdate(), UpdateOutcome::NotInstallable);
        QCOMPARE(run.validations.size(), 1);
        QCOMPARE(run.validations[0][2], "deny");
        QCOMPARE(run.endpoint.fileRequests(), 0);
        QVERIFY(run.untouched());
        QCOMPARE(run.messages, QStringList());
    }

    void noUsableReplyEndsQuietly_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addRow("nobody listening") << "closed port" << UpdateOutcome::NoReply;
        QTest::addRow("never answers") << "silent" << UpdateOutcome::NoReply;
        QTest::addRow("html page") << "garbage" << UpdateOutcome::Unusable;
        // The "empty" row configures nothing, leaving the endpoint's default answer in place.
        QTest::addRow("empty reply") << "empty" << UpdateOutcome::Unusable;
        QTest::addRow("endless reply") << "huge" << UpdateOutcome::NoReply;
    }
    void noUsableReplyEndsQuietly()
    {
        QFETCH(QString, endpoint);
        QFETCH(UpdateOutcome, outcome);
        UpdateRun run;
        // A closed port gives NoReply, and so does a reply that never comes or is too large. A
        // reply that arrives but cannot be read gives Unusable.
        if (endpoint == "closed port") {
            run.update.URL = qEnvironmentVariable("BELVOX_UPDATE_SITE", "http://127.0.0.1:9") +
                             "/update/process.php?version=x";
        } else if (endpoint == "silent") {
            // A short limit, so the silent endpoint ends the run quickly.
            run.update.ReplyTimeoutMs = 300; // the real limit is what the benchmark shows
            run.endpoint.neverAnswer();
        } else if (endpoint == "garbage") {
            run.endpoint.answerWith("<html><body>Temporarily unavailable</body></html>");
        } else if (endpoint == "huge") {
            // 1 << 20 is 1,048,576 bytes.
            run.endpoint.answerWith(QByteArray(1 << 20, 'x'));
        }
        QCOMPARE(run.update.DoUpdate(), outcome);
        QCOMPARE(run.validations.size(), 0);
        QCOMPARE(run.messages, QStringList());
        QVERIFY(run.untouched());
    }

    void offlineAttemptsNothing()
    {
        UpdateRun run;
        run.offer(UpdateRun::newerRelease());
        // The replaced check is restored before the compares, so a failing QCOMPARE cannot leave
        // it in place for later tests.
        UpdateConnectivity::replaceCheck([](const QString &) { return false; });
        const UpdateOutcome outcome = run.update.DoUpdate();
        UpdateConnectivity::replaceCheck({});
        QCOMPARE(outcome, UpdateOutcome::Offline);
        // The endpoint received no request, so offline is decided before any contact.
        QCOMPARE(run.endpoint.receivedVersions(), QStringList());
        QVERIFY(run.untouched());
    }

    void loopbackNeedsNoNetwork()
    {
        QVERIFY(UpdateConnectivity::systemHasConnectionTo("127.0.0.1"));
        QVERIFY(UpdateConnectivity::systemHasConnectionTo("127.3.2.1"));
        QVERIFY(UpdateConnectivity::systemHasConnectionTo("localhost"));
        QVERIFY(UpdateConnectivity::systemHasConnectionTo("[::1]"));
    }
};

// QTEST_MAIN creates the application object before the test object, so the main form can be built
// in initTestCase.
QTEST_MAIN(TestUpdateRun)
#include "test_update_run.moc"
