#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLockFile;
class QTemporaryDir;

// Puts verified update files into the installation folder without ever
// leaving it half replaced.
//
// Files are first staged in a hidden folder ".belvox-update-XXXXXX" inside the
// installation folder (same file system, so a rename is atomic). install()
// then moves every file it replaces into the staging folder's "backup" and
// the new file into its place, writing each step to a journal before taking
// it. Staged files, the journal and the folders whose entries change are
// synced before the journal says "committed". A failing step, whatever it
// throws, rolls every earlier one back from the journal; a process
// that dies half way leaves the journal for recoverInterrupted() at the next
// start, which rolls back the same way.
class UpdateInstaller
{
public:
    explicit UpdateInstaller(QString installDir);
    ~UpdateInstaller();
    UpdateInstaller(const UpdateInstaller &) = delete;
    UpdateInstaller &operator=(const UpdateInstaller &) = delete;

    // Write permission for the current user by the permission bits, which
    // root does not get to ignore here: a folder the package manager keeps
    // read-only stays untouched whoever runs the program.
    static bool isWritableByUser(const QString &path);

    // Folders where a package manager keeps the files (/usr outside
    // /usr/local, /bin, /lib, /snap, Nix and Guix stores). They are never
    // updated here, not even by root, for whom the bits allow it.
    static bool isPackageManaged(const QString &folder);

    // Whether the folder and each existing file among names may be replaced.
    bool canInstall(const std::vector<QString> &names) const;

    // Rolls back and removes what an update that never finished left behind.
    void recoverInterrupted();

    // Where the files to install go; created on first use. Throws UpdateError.
    QString stagedFilesDir();
    // A folder for intermediate files (archives) that are not installed.
    QString scratchDir();

    // Moves the staged files named into the installation folder. Throws
    // UpdateError after restoring the previous files when a step fails.
    void install(const std::vector<QString> &names);

    // The rename step, replaceable so tests can make a step fail or stop the
    // process in the middle. Same contract as rename(2): 0 on success.
    std::function<int(const QByteArray &from, const QByteArray &to)> renameFile;
    // Writes a file's data, or a folder's entries, to the disk; replaceable so
    // tests can see what is synced when, and make it fail. 0 on success.
    std::function<int(const QByteArray &path)> syncPath;

private:
    QString stagingDir();
    void journal(const QByteArray &line);
    bool sync(const QString &path) const;
    static bool rollBack(const QString &staging, const QString &installDir,
                         const std::function<int(const QByteArray &, const QByteArray &)> &rename,
                         const std::function<int(const QByteArray &)> &sync);

    QString m_installDir;
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<QLockFile> m_lock;
};
