// Staging, replacing and rolling back installation files; unpacking cabinets.
#include "testsite/cabinetWriter.h"
#include "update/webUpdateCabinet.h"
#include "update/webUpdateError.h"
#include "update/webUpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

// The owner may read, write and execute, and group and others may read and execute; used both to
// mark the program executable and to check that an install keeps exactly these bits.
constexpr QFile::Permissions Executable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
    QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// An installation of the old version: the program and a text file.
class Installation
{
public:
    // Each Installation gets its own temporary folder and starts with the executable program and a
    // readme, which isOld later checks for.
    Installation()
    {
        write(QStringLiteral("belvox"), "old program");
        QFile::setPermissions(path(QStringLiteral("belvox")), Executable);
        write(QStringLiteral("readme.txt"), "old readme");
    }
    ~Installation()
    {
        // Whatever a test locked down, the temporary folder must go.
        QFile::setPermissions(m_dir.path(), Executable);
    }

    QString dir() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &data) const { writeFile(path(name), data); }
    // Gives "<missing>" when the file cannot be opened, so a comparison with expected content
    // fails instead of matching an empty file.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Lists the hidden .belvox-update-* folders in the installation folder; tests expect none once
    // an install, a failure or a recovery is over, and exactly one after the child process dies.
    QStringList stagingFolders() const
    {
        return QDir(dir()).entryList({QStringLiteral(".belvox-update-*")},
                                     QDir::Dirs | QDir::Hidden);
    }
    // True only when both files hold their old content, the added lib.dat is absent and the
    // program kept its permissions, so no trace of the new version is left.
    bool isOld() const
    {
        return read(QStringLiteral("belvox")) == "old program" &&
               read(QStringLiteral("readme.txt")) == "old readme" &&
               !QFile::exists(path(QStringLiteral("lib.dat"))) &&
               QFile::permissions(path(QStringLiteral("belvox"))) == Executable;
    }

    // On failure QVERIFY and QCOMPARE return from this void function, so the caller carries on,
    // but the running test is still marked failed.
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(data), data.size());
    }

private:
    QTemporaryDir m_dir;
};

// The order the cabinet in stageNewVersionFromCabinet lists the files, and so the order
// unpackCabinet must report them.
const std::vector<QString> NewFiles{QStringLiteral("belvox"), QStringLiteral("readme.txt"),
                                    QStringLiteral("lib.dat")};
// Two renames for each replaced file, one for the added one.
constexpr int RenameSteps = 5;

// Writes the new version straight into the installer's staged-files folder, with no cabinet
// involved.
void stageNewVersion(UpdateInstaller &installer)
{
    const QString staged = installer.stagedFilesDir();
    Installation::writeFile(staged + QStringLiteral("/belvox"), "new program");
    Installation::writeFile(staged + QStringLiteral("/readme.txt"), "new readme");
    Installation::writeFile(staged + QStringLiteral("/lib.dat"), "new library");
}

// Returns 0 on success and -1 with errno set on failure, the same values the test hooks pass back
// to the installer.
int systemRename(const QByteArray &from, const QByteArray &to)
{
    return std::rename(from.constData(), to.constData());
}

// The new version as a cabinet brings it: unpacked into the staged files.
void stageNewVersionFromCabinet(UpdateInstaller &installer)
{
    // The cabinet goes in the scratch folder rather than the staged-files folder, so only the
    // unpacked entries sit among the staged files; the limit 1 << 20 is 1,048,576 bytes, far above
    // the few bytes here.
    const QString cabinet = installer.scratchDir() + QStringLiteral("/update.cab");
    Installation::writeFile(cabinet, cabinetArchive({{"belvox", "new program"},
                                                     {"readme.txt", "new readme"},
                                                     {"lib.dat", "new library"}}));
    QCOMPARE(unpackCabinet(cabinet, installer.stagedFilesDir(), 1 << 20), NewFiles);
}

// What an install does to the disk, in order, with paths relative to the
// installation folder and the staging folder written as "staging".
class DiskSteps
{
public:
    // m_staging is the parent of stagedFilesDir, the staging folder itself, so "staging/files/x"
    // in steps names a staged file. Both hooks capture this, so a DiskSteps must outlive every
    // install it watches.
    DiskSteps(UpdateInstaller &installer, const QString &installDir)
        : m_installDir(installDir), m_staging(QFileInfo(installer.stagedFilesDir()).absolutePath())
    {
        // Records the rename and then really performs it, so the install still works while being
        // observed.
        installer.renameFile = [this](const QByteArray &from, const QByteArray &to) {
            steps << "rename " + relative(from) + " " + relative(to);
            return systemRename(from, to);
        };
        // Tags a sync taken once the journal already says "committed", then fsyncs the path opened
        // read-only, which also works on folders; gives -1 if the path cannot be opened or fsync
        // fails.
        installer.syncPath = [this](const QByteArray &path) {
            steps << "sync " + relative(path) + (committed() ? " after the commit" : "");
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            const int result = fd >= 0 ? ::fsync(fd) : -1;
            if (fd >= 0)
                ::close(fd);
            return result;
        };
    }

    // -1 when the step was never recorded, so checks like placed > synced fail if either step is
    // missing.
    qsizetype indexOf(const QString &step) const { return steps.indexOf(step); }
    // Index of the last rename, or -1 if none; a sync recorded after it ran once every entry was
    // in place.
    qsizetype lastRename() const
    {
        for (qsizetype i = steps.size() - 1; i >= 0; --i) {
            if (steps[i].startsWith("rename "))
                return i;
        }
        return -1;
    }

    QStringList steps;

private:
    // The staging prefix is replaced first because the staging folder lies inside the installation
    // folder; otherwise "<install>/.belvox-update-…/files/lib.dat" would lose only the
    // installation prefix. E.g. "<install>/lib.dat" becomes "lib.dat". The u'/' test keeps a
    // sibling folder whose name merely starts with the installation path from being shortened.
    QString relative(const QByteArray &path) const
    {
        QString text = QFile::decodeName(path);
        text.replace(m_staging, QStringLiteral("staging"));
        if (text == m_installDir)
            return QStringLiteral(".");
        return text.startsWith(m_installDir + u'/') ? text.sliced(m_installDir.size() + 1) : text;
    }
    // Reads the journal anew on every call; a missing or unreadable journal counts as not
    // committed.
    bool committed() const
    {
        QFile journal(m_staging + QStringLiteral("/journal"));
        return journal.open(QIODevice::ReadOnly) && journal.readAll().contains("committed");
    }

    QString m_installDir;
    QString m_staging;
};

// Runs an installation in a child process that dies at rename number
// dieAt, before or after taking that step (never, when dieAt is 0).
void installInChildThatDies(const QString &dir, int dieAt, bool afterStep)
{
    // fork lets the child stop with _exit in the middle of an install, leaving the disk as a crash
    // would, while the parent's test state is untouched.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        UpdateInstaller installer(dir);
        stageNewVersion(installer);
        int step = 0;
        installer.renameFile = [&](const QByteArray &from, const QByteArray &to) {
            // step counts renames from 1; when dying before the step, renames 1 to dieAt-1 are
            // done, e.g. dieAt 3 leaves two renames on disk.
            if (++step == dieAt && !afterStep)
                _exit(0);
            const int result = systemRename(from, to);
            // When dying after the step, rename dieAt is done too; with dieAt 0 neither test
            // matches, since step is at least 1.
            if (step == dieAt)
                _exit(0);
            return result;
        };
        installer.install(NewFiles);
        _exit(0); // no destructors: the staging folder stays as a crash leaves it
    }
    int status = 0;
    // waitpid must report this child, and WIFEXITED checks it ended through _exit rather than by a
    // signal.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
}

} // namespace

// Every slot builds its own Installation, so no test sees another's files.
class TestUpdateInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The installer lives in an inner scope so its destructor has run before the checks; by then
    // no staging folder may remain.
    void installReplacesAndAdds()
    {
        const Installation installation;
        {
            UpdateInstaller installer(installation.dir());
            stageNewVersion(installer);
            installer.install(NewFiles);
        }
        QCOMPARE(installation.read("belvox"), "new program");
        QCOMPARE(installation.read("readme.txt"), "new readme");
        QCOMPARE(installation.read("lib.dat"), "new library");
        QCOMPARE(QFile::permissions(installation.path("belvox")), Executable);
        // The added lib.dat was staged without an execute bit and must not gain one, while the
        // replaced program keeps Executable.
        QVERIFY(!(QFile::permissions(installation.path("lib.dat")) & QFile::ExeOwner));
        QCOMPARE(installation.stagingFolders(), QStringList());
    }

    // A rename that fails, or something other than an update error half way
    // (no memory, a bug), must restore the old files before the backups go
    // with the staging.
    void failedStepRestoresEverything_data()
    {
        // Ten rows: each of the five renames fails once by returning -1 and once by throwing a
        // foreign exception.
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<bool>("throwsOtherError");
        for (int step = 1; step <= RenameSteps; ++step) {
            QTest::addRow("rename %d fails", step) << step << false;
            QTest::addRow("rename %d throws", step) << step << true;
        }
    }
    void failedStepRestoresEverything()
    {
        QFETCH(int, failingStep);
        QFETCH(bool, throwsOtherError);
        const Installation installation;
        {
            UpdateInstaller installer(installation.dir());
            stageNewVersion(installer);
            int step = 0;
            // Renames before failingStep really happen, so a failure at step 5 leaves four renames
            // to undo.
            installer.renameFile = [&](const QByteArray &from, const QByteArray &to) {
                if (++step != failingStep)
                    return systemRename(from, to);
                if (throwsOtherError)
                    throw std::runtime_error("not an update error");
                return -1;
            };
            // The -1 row must end as UpdateError, while the runtime_error must come out of install
            // unchanged.
            if (throwsOtherError)
                QVERIFY_THROWS_EXCEPTION(std::runtime_error, installer.install(NewFiles));
            else
                QVERIFY_THROWS_EXCEPTION(UpdateError, installer.install(NewFiles));
            // Checked while the installer is still alive, so the old files must be back when
            // install returns; the later check adds that the destructor removed the staging.
            QVERIFY(installation.isOld());
        }
        QVERIFY(installation.isOld());
        QCOMPARE(installation.stagingFolders(), QStringList());
    }

    // Unpacked files are synced before they take their place; the folders
    // whose entries changed are synced before the journal says "committed".
    void everythingIsOnTheDiskBeforeTheCommit()
    {
        const Installation installation;
        UpdateInstaller installer(installation.dir());
        // Staging from a cabinet makes the staged files ones that were unpacked; the hooks are set
        // only afterwards, so only the install's own steps are recorded.
        stageNewVersionFromCabinet(installer);
        DiskSteps disk(installer, installation.dir());
        installer.install(NewFiles);
        QCOMPARE(installation.read("lib.dat"), "new library");

        for (const QString &name : NewFiles) {
            // For every file, the sync of its staged copy must come before the rename that moves
            // it into the installation; the failure message prints all recorded steps.
            const qsizetype synced = disk.indexOf("sync staging/files/" + name);
            const qsizetype placed = disk.indexOf("rename staging/files/" + name + " " + name);
            QVERIFY2(synced >= 0 && placed > synced, qPrintable(disk.steps.join('\n')));
        }
        // lastIndexOf because a folder may be synced more than once; "." is the installation
        // folder.
        for (const QString folder : {"staging/backup", "staging/files", "."}) {
            const qsizetype synced = disk.steps.lastIndexOf("sync " + folder);
            QVERIFY2(synced > disk.lastRename(), qPrintable(folder + '\n' + disk.steps.join('\n')));
        }
        // The journal itself can be found after a crash.
        QVERIFY(disk.indexOf("sync staging") >= 0 &&
                disk.indexOf("sync staging") < disk.lastRename());
    }

    void failedSyncRestoresEverything_data()
    {
        // Paths in the relative form DiskSteps records.
        QTest::addColumn<QString>("failing");
        QTest::addRow("first staged file") << "staging/files/belvox";
        QTest::addRow("last staged file") << "staging/files/lib.dat";
        QTest::addRow("backup folder") << "staging/backup";
        QTest::addRow("installation folder") << ".";
    }
    void failedSyncRestoresEverything()
    {
        QFETCH(QString, failing);
        const Installation installation;
        {
            UpdateInstaller installer(installation.dir());
            stageNewVersionFromCabinet(installer);
            DiskSteps disk(installer, installation.dir());
            // Keeps DiskSteps' hook so the real sync still runs and is recorded before the failure
            // is faked.
            const auto sync = installer.syncPath;
            bool failed = false;
            installer.syncPath = [&](const QByteArray &path) {
                const int result = sync(path);
                // Fails once, after the renames if it is a folder.
                if (!failed && disk.steps.last() == "sync " + failing &&
                    (failing.startsWith("staging/files/") || disk.lastRename() >= 0)) {
                    // failed makes only the first matching sync fail, so syncs taken while
                    // restoring succeed; EIO gives the installer a reason to report.
                    failed = true;
                    errno = EIO;
                    return -1;
                }
                return result;
            };
            QVERIFY_THROWS_EXCEPTION(UpdateError, installer.install(NewFiles));
            // Proves the row's path really was synced and its failure was what stopped the
            // install.
            QVERIFY(failed);
            QVERIFY(installation.isOld());
        }
        QCOMPARE(installation.stagingFolders(), QStringList());
    }

    void interruptedInstallIsUndoneAtNextStart_data()
    {
        // Ten crash points: before and after each of the five renames.
        QTest::addColumn<int>("dieAt");
        QTest::addColumn<bool>("afterStep");
        for (int step = 1; step <= RenameSteps; ++step) {
            QTest::addRow("dies before rename %d", step) << step << false;
            QTest::addRow("dies after rename %d", step) << step << true;
        }
    }
    void interruptedInstallIsUndoneAtNextStart()
    {
        QFETCH(int, dieAt);
        QFETCH(bool, afterStep);
        const Installation installation;
        installInChildThatDies(installation.dir(), dieAt, afterStep);
        // Exactly one staging folder shows the child left something to recover.
        QCOMPARE(installation.stagingFolders().size(), 1);

        // A fresh installer stands for the next program start; from every crash point the old
        // files must come back and the staging must go.
        UpdateInstaller(installation.dir()).recoverInterrupted();
        QVERIFY(installation.isOld());
        QCOMPARE(installation.stagingFolders(), QStringList());
    }

    void finishedInstallIsKeptAtNextStart()
    {
        const Installation installation;
        // With dieAt 0 the child finishes the install, but _exit skips destructors, so the staging
        // stays; recovery must keep the new version and still remove it.
        installInChildThatDies(installation.dir(), 0, false);
        QCOMPARE(installation.stagingFolders().size(), 1);

        UpdateInstaller(installation.dir()).recoverInterrupted();
        QCOMPARE(installation.read("belvox"), "new program");
        QCOMPARE(installation.read("lib.dat"), "new library");
        QCOMPARE(installation.stagingFolders(), QStringList());
    }

    void stagingOfARunningUpdateIsLeftAlone()
    {
        const Installation installation;
        // Recovery by a second installer on the same folder must not touch the staging of one that
        // is still working, and that install must still succeed afterwards.
        UpdateInstaller running(installation.dir());
        stageNewVersion(running);
        UpdateInstaller(installation.dir()).recoverInterrupted();
        QVERIFY(QFile::exists(running.stagedFilesDir() + "/lib.dat"));
        running.install(NewFiles);
        QCOMPARE(installation.read("lib.dat"), "new library");
    }

    // Decided by the permission bits, so the answer is the same for root.
    void whatMayBeReplaced_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("allowed");
        // An empty setup changes nothing, so everything may be replaced.
        QTest::addRow("own folder and files") << "" << true;
        QTest::addRow("read-only folder") << "folder r-x" << false;
        QTest::addRow("read-only program") << "program r--" << false;
        QTest::addRow("program is a folder") << "program folder" << false;
        QTest::addRow("program is a link") << "program link" << false;
    }
    void whatMayBeReplaced()
    {
        QFETCH(QString, setup);
        QFETCH(bool, allowed);
        const Installation installation;
        const QString program = installation.path("belvox");
        if (setup == "folder r-x") {
            // Removes the write bits from the folder, so no entry in it can be renamed or added.
            QVERIFY(QFile::setPermissions(installation.dir(),
                                          Executable & ~(QFile::WriteOwner | QFile::WriteUser)));
        } else if (setup == "program r--") {
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ReadUser |
                                                       QFile::ReadGroup | QFile::ReadOther));
        } else if (setup == "program folder") {
            QVERIFY(QFile::remove(program));
            QVERIFY(QDir().mkdir(program));
        } else if (setup == "program link") {
            // The program becomes a symbolic link to "real", with the same content.
            QVERIFY(QFile::rename(program, installation.path("real")));
            QVERIFY(QFile::link(installation.path("real"), program));
        }
        UpdateInstaller installer(installation.dir());
        // canInstall and install must agree: when refused, install throws before the program
        // changes or lib.dat appears.
        QCOMPARE(installer.canInstall(NewFiles), allowed);
        if (!allowed) {
            const QByteArray before = installation.read("belvox");
            // Staging sits inside the checked block, so an UpdateError raised while staging, e.g.
            // in a read-only folder, also counts.
            QVERIFY_THROWS_EXCEPTION(UpdateError, {
                stageNewVersion(installer);
                installer.install(NewFiles);
            });
            QCOMPARE(installation.read("belvox"), before);
            QVERIFY(!QFile::exists(installation.path("lib.dat")));
        }
    }

    void packageManagedFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("managed");
        // Folders under /usr or /snap count as managed; the dotted row shows the path is
        // normalised first, and "/usrlocal" shows /usr must be a whole path component.
        QTest::addRow("/usr/bin") << "/usr/bin" << true;
        QTest::addRow("/usr/lib/belvox") << "/usr/lib/belvox" << true;
        QTest::addRow("/usr/local/bin") << "/usr/local/bin" << false;
        QTest::addRow("dotted way into /usr") << "/tmp/../usr/bin" << true;
        QTest::addRow("/usrlocal") << "/usrlocal/bin" << false;
        QTest::addRow("/snap") << "/snap/belvox/12/bin" << true;
        QTest::addRow("/opt") << "/opt/belvox" << false;
        QTest::addRow("home") << "/home/user/belvox" << false;
    }
    void packageManagedFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, managed);
        QCOMPARE(UpdateInstaller::isPackageManaged(folder), managed);
        // A managed folder must also be refused by canInstall.
        if (managed)
            QVERIFY(!UpdateInstaller(folder).canInstall(NewFiles));
    }

    // Three entries: a small one, one over two data blocks and an empty "c", which must still be
    // created and listed.
    void cabinetUnpacks()
    {
        const QTemporaryDir dir;
        const QByteArray big(40000, 'x'); // spans two data blocks
        Installation::writeFile(dir.filePath("pack.cab"),
                                cabinetArchive({{"a.dll", "first"}, {"b.dat", big}, {"c", ""}}));
        QDir().mkdir(dir.filePath("out"));
        const auto names = unpackCabinet(dir.filePath("pack.cab"), dir.filePath("out"), 1 << 20);
        QCOMPARE(names, (std::vector<QString>{"a.dll", "b.dat", "c"}));
        QFile a(dir.filePath("out/a.dll")), b(dir.filePath("out/b.dat"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), "first");
        QCOMPARE(b.readAll(), big);
    }

    void badCabinet_data()
    {
        QTest::addColumn<QByteArray>("cabinet");
        QTest::addColumn<qint64>("limit");
        // good holds one 100-byte entry and is the base for the truncated, changed and over-limit
        // rows.
        const QByteArray good = cabinetArchive({{"a.dll", QByteArray(100, 'a')}});
        QTest::addRow("entry in subfolder")
            << cabinetArchive({{"sub\\a.dll", "x"}}) << qint64(1000);
        QTest::addRow("entry in parent folder") << cabinetArchive({{"../a", "x"}}) << qint64(1000);
        QTest::addRow("hidden entry") << cabinetArchive({{".bashrc", "x"}}) << qint64(1000);
        QTest::addRow("entry twice") << cabinetArchive({{"a", "x"}, {"a", "y"}}) << qint64(1000);
        // Drops the last 20 bytes of an otherwise valid archive.
        QTest::addRow("truncated") << good.first(good.size() - 20) << qint64(1000);
        // The replace finds the 100 'a' bytes because the entry is stored as is; changing its
        // first byte must be detected.
        QTest::addRow("data byte changed")
            << QByteArray(good).replace(QByteArray(100, 'a'), "b" + QByteArray(99, 'a'))
            << qint64(1000);
        // Starts with the ZIP local-file signature, so another archive format must be refused.
        QTest::addRow("not a cabinet") << QByteArray("PK\3\4 not a cabinet") << qint64(1000);
        // The limit is one byte below the 100-byte entry.
        QTest::addRow("larger than allowed") << good << qint64(99);
    }
    void badCabinet()
    {
        QFETCH(QByteArray, cabinet);
        QFETCH(qint64, limit);
        const QTemporaryDir dir;
        Installation::writeFile(dir.filePath("pack.cab"), cabinet);
        QDir().mkdir(dir.filePath("out"));
        QVERIFY_THROWS_EXCEPTION(
            UpdateError, unpackCabinet(dir.filePath("pack.cab"), dir.filePath("out"), limit));
    }

    // The extension matches case-insensitively and must be the last suffix; a bare "cab" has no
    // extension.
    void cabinetName()
    {
        QVERIFY(isCabinetName("pack.cab"));
        QVERIFY(isCabinetName("PACK.CAB"));
        QVERIFY(!isCabinetName("pack.cab.txt"));
        QVERIFY(!isCabinetName("cab"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "test_update_install.moc"
