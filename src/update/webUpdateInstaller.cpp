/*
 * Moves staged update files into the installation folder under a journal, so that a change either
 * completes or is rolled back, even after a crash. The staging folder, with its files, scratch and
 * backup subfolders and a lock file, is created on first use. install checks rights and staged
 * files, then for each name writes a journal line, renames any old file into backup and the staged
 * file into place, syncs, and writes "committed". On failure, rollBack replays the journal
 * backwards. recoverInterrupted runs the same rollBack on staging folders left by other runs whose
 * lock is free. Renames go through renameFile and folder syncs through syncPath, so both can be
 * replaced.
 */
#include "update/webUpdateInstaller.h"

#include "update/webUpdateError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The leading dot keeps the folder hidden, and isSafeUpdateFileName refuses names that start with
// a dot, so no update file can take a staging folder's name.
const QString StagingPrefix = QStringLiteral(".belvox-update-");
const QString FilesFolder = QStringLiteral("files");
const QString ScratchFolder = QStringLiteral("scratch");
const QString BackupFolder = QStringLiteral("backup");
const QString JournalName = QStringLiteral("journal");
const QString LockName = QStringLiteral("lock");
// The journal line that marks the update as done; from then on, rollBack undoes nothing.
const QByteArray Committed = QByteArrayLiteral("committed");

int systemRename(const QByteArray &from, const QByteArray &to)
{
    return std::rename(from.constData(), to.constData());
}

bool inGroupOf(gid_t group)
{
    // Checks the effective group first, then the supplementary groups. getgroups(0, nullptr)
    // returns only their count.
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // The second call may return fewer groups than the first reported, so only the first filled
    // entries are searched.
    const int filled = getgroups(count, groups.data());
    return filled > 0 &&
           std::find(groups.begin(), groups.begin() + filled, group) != groups.begin() + filled;
}

bool exists(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a symlink counts as existing even when its target is gone.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int systemSync(const QByteArray &path)
{
    // O_NOFOLLOW makes a symlink at path fail to open, so the sync returns -1. A folder opened
    // read-only can still be fsynced, which writes its entries.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    int result = ::fsync(fd);
    // A file system that cannot sync a folder has nothing more to write.
    if (result != 0 && (errno == EINVAL || errno == EOPNOTSUPP))
        result = 0;
    ::close(fd);
    return result;
}

} // namespace

UpdateInstaller::UpdateInstaller(QString installDir)
    : renameFile(systemRename), syncPath(systemSync), m_installDir(std::move(installDir))
{
}

UpdateInstaller::~UpdateInstaller()
{
    // The lock goes first so that the folder holding it can be removed.
    m_lock.reset();
    // Destroying the QTemporaryDir removes the staging folder unless setAutoRemove(false) was
    // called.
    m_staging.reset();
}

bool UpdateInstaller::isWritableByUser(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return false;
    // Uses one class of bits, as the kernel does for non-root users: owner, else group, else
    // other; access() must also agree. For example, root on a folder it owns with mode 0555 gets
    // false, even though access() alone would allow it.
    mode_t bit = S_IWOTH;
    if (st.st_uid == geteuid())
        bit = S_IWUSR;
    else if (inGroupOf(st.st_gid))
        bit = S_IWGRP;
    return (st.st_mode & bit) != 0 && ::access(native.constData(), W_OK) == 0;
}

bool UpdateInstaller::isPackageManaged(const QString &folder)
{
    // canonicalFilePath resolves symlinks but is empty for a missing path, in which case the
    // cleaned absolute path is used. The trailing "/" makes "/usr" match "/usr/" and keeps "/usrx"
    // from matching.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(folder).absolutePath());
    path += u'/';
    // Checked before the list because "/usr/local/" also starts with "/usr/".
    if (path.startsWith(QLatin1String("/usr/local/")))
        return false;
    for (const char *root :
         {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/snap/", "/nix/store/", "/gnu/store/"}) {
        if (path.startsWith(QLatin1String(root)))
            return true;
    }
    return false;
}

bool UpdateInstaller::canInstall(const std::vector<QString> &names) const
{
    if (isPackageManaged(m_installDir) || !isWritableByUser(m_installDir))
        return false;
    for (const QString &name : names) {
        const QString target = m_installDir + u'/' + name;
        const QFileInfo info(target);
        // A dangling symlink is not skipped, because exists() is false but isSymLink() is true;
        // any symlink refuses the install.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (info.isSymLink() || !info.isFile() || !isWritableByUser(target))
            return false;
    }
    return true;
}

QString UpdateInstaller::stagingDir()
{
    if (!m_staging) {
        // QTemporaryDir fills in the XXXXXX with a unique name. Inside the installation folder,
        // the renames stay on one file system.
        auto staging = std::make_unique<QTemporaryDir>(m_installDir + u'/' + StagingPrefix +
                                                       QStringLiteral("XXXXXX"));
        if (!staging->isValid())
            throw UpdateError("cannot create a staging folder in " + m_installDir.toStdString());
        const QString path = staging->path();
        // Owned before locking and making the subfolders, so a failure below still leaves the
        // folder removed along with the object.
        m_staging = std::move(staging);
        m_lock = std::make_unique<QLockFile>(path + u'/' + LockName);
        // tryLock(0) does not wait. The held lock is what makes recoverInterrupted in another
        // process skip this folder.
        if (!m_lock->tryLock(0))
            throw UpdateError("cannot lock the staging folder");
        const QDir dir(path);
        if (!dir.mkdir(FilesFolder) || !dir.mkdir(ScratchFolder) || !dir.mkdir(BackupFolder))
            throw UpdateError("cannot prepare the staging folder");
    }
    return m_staging->path();
}

QString UpdateInstaller::stagedFilesDir()
{
    return stagingDir() + u'/' + FilesFolder;
}

QString UpdateInstaller::scratchDir()
{
    return stagingDir() + u'/' + ScratchFolder;
}

void UpdateInstaller::journal(const QByteArray &line)
{
    const QString staging = stagingDir();
    QFile file(staging + u'/' + JournalName);
    // Checked before open, because the open creates the file.
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(line + '\n') != line.size() + 1 || !file.flush() || ::fsync(file.handle()) != 0)
        throw UpdateError("cannot write the update journal");
    // The next start finds the journal only through these two folder entries.
    if (created && (!sync(staging) || !sync(m_installDir)))
        throw UpdateError("cannot write the update journal");
}

bool UpdateInstaller::sync(const QString &path) const
{
    return syncPath(QFile::encodeName(path)) == 0;
}

void UpdateInstaller::install(const std::vector<QString> &names)
{
    // Called before the checks so that the staging folder, and with it the backup folder, exists
    // for any rollback.
    const QString staging = stagingDir();
    const QString files = staging + u'/' + FilesFolder;
    const QString backup = staging + u'/' + BackupFolder;
    if (!canInstall(names))
        throw UpdateError("the installation may not be changed");
    for (const QString &name : names) {
        // All staged files are checked before anything moves, so a missing one fails with the
        // installation untouched.
        if (!QFileInfo(files + u'/' + name).isFile())
            throw UpdateError("staged file missing: " + name.toStdString());
    }

    try {
        for (const QString &name : names) {
            const QString staged = files + u'/' + name;
            const QString target = m_installDir + u'/' + name;
            const bool replacing = exists(target);
            // A replaced program stays executable; a new file gets ordinary rights.
            const QFile::Permissions permissions =
                replacing ? QFile::permissions(target)
                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
            if (!QFile::setPermissions(staged, permissions))
                throw UpdateError("cannot set the rights of " + name.toStdString());
            // Whatever wrote the staged file (download, unpacking), its data is
            // on the disk before a name in the installation points at it.
            if (!sync(staged))
                throw UpdateError("cannot write " + name.toStdString());

            // The line is on disk before the rename. rollBack handles both a step that was taken
            // and one that was not: with no backup or no new target, it does nothing for that
            // name.
            journal((replacing ? "replace " : "add ") + name.toUtf8());
            if (replacing &&
                renameFile(QFile::encodeName(target), QFile::encodeName(backup + u'/' + name)) != 0)
                throw UpdateError("cannot move aside " + name.toStdString());
            // When replacing, the old file has already gone to backup, so this rename puts the new
            // file under a free name.
            if (renameFile(QFile::encodeName(staged), QFile::encodeName(target)) != 0)
                throw UpdateError("cannot put in place " + name.toStdString());
        }
        // The renames are on the disk before the journal lets them stand: a
        // crash after "committed" must not bring back a half-old folder, and
        // one before it must find every backup for the next start.
        if (!sync(backup) || !sync(files) || !sync(m_installDir))
            throw UpdateError("cannot write the installation folder");
        journal(Committed);
    } catch (...) {
        // Any failure, whatever its kind, rolls back here, while the backups
        // still exist: unwinding further would remove the staging folder.
        bool restored = false;
        try {
            // rollBack reads the journal written so far and undoes its steps in reverse.
            restored = rollBack(staging, m_installDir, renameFile, syncPath);
        } catch (...) {
        }
        if (!restored) {
            // The backups are the only copy of some old files now: keep them
            // for the next start to try again.
            m_staging->setAutoRemove(false);
        }
        // Rethrows the original exception, whatever happened during the rollback.
        throw;
    }
}

bool UpdateInstaller::rollBack(
    const QString &staging, const QString &installDir,
    const std::function<int(const QByteArray &, const QByteArray &)> &rename,
    const std::function<int(const QByteArray &)> &sync)
{
    QFile journalFile(staging + u'/' + JournalName);
    if (!journalFile.open(QIODevice::ReadOnly))
        return !journalFile.exists();
    QList<QByteArray> steps = journalFile.readAll().split('\n');
    // Once "committed" is found anywhere, the update stands and the backups may go.
    if (steps.contains(Committed))
        return true;

    bool restored = true;
    // The final newline leaves an empty last piece, which the space check skips. For example, "add
    // a\nreplace b\n" reversed is "", "replace b", "add a": b is restored first, then a is
    // removed.
    std::reverse(steps.begin(), steps.end());
    for (const QByteArray &step : steps) {
        const qsizetype space = step.indexOf(' ');
        if (space <= 0)
            continue;
        const QString name = QString::fromUtf8(step.sliced(space + 1));
        const QString target = installDir + u'/' + name;
        if (step.startsWith("replace ")) {
            // No backup means the old file never left its place.
            const QString saved = staging + u'/' + BackupFolder + u'/' + name;
            if (exists(saved) && rename(QFile::encodeName(saved), QFile::encodeName(target)) != 0)
                restored = false;
        } else if (step.startsWith("add ")) {
            // Undoing an addition deletes the new file; if it is already gone, nothing needs
            // doing.
            if (exists(target) && !QFile::remove(target))
                restored = false;
        }
    }
    // Only a restore on the disk may let the backups go.
    if (sync(QFile::encodeName(installDir)) != 0)
        restored = false;
    return restored;
}

void UpdateInstaller::recoverInterrupted()
{
    if (isPackageManaged(m_installDir) || !isWritableByUser(m_installDir))
        return;
    const QDir dir(m_installDir);
    const QStringList leftovers =
        dir.entryList({StagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &leftover : leftovers) {
        const QString path = dir.filePath(leftover);
        // This object's own staging folder is never rolled back from here.
        if (m_staging && m_staging->path() == path)
            continue;
        QLockFile lock(path + u'/' + LockName);
        // A live process still working in there keeps its folder.
        if (!lock.tryLock(0))
            continue;
        // Runs while the lock is held, so no other process can start working in the folder
        // meanwhile.
        const bool restored = rollBack(path, m_installDir, renameFile, syncPath);
        // Unlocked before removal, so the lock file goes with the folder.
        lock.unlock();
        if (restored)
            QDir(path).removeRecursively();
    }
}
