#pragma once

#include <QFile>
#include <QString>

// A file being received. It is written under a temporary name in the target's
// folder and takes the target's name only when commit() succeeds, so an
// earlier file of that name survives a failed transfer, and of two transfers
// to one name the last to finish wins whole. Without a commit the temporary
// file is removed when the object goes. The file gets the rights that the
// umask gives any new file, so other accounts read it if the user lets them.
class PartialFile
{
public:
    PartialFile(const QString &folder, const QString &target);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Creates the temporary file; false when the folder does not take it.
    bool open();
    QIODevice &device() { return m_file; }
    // Empty until open() has succeeded.
    QString temporaryName() const { return m_temporaryName; }

    // Closes the file and moves it over the target; false when the data could
    // not be written completely or the move failed.
    bool commit();

    // After open() or commit() failed, or a write to device() did: the
    // system's words for why ("Permission denied", "No space left on device").
    QString errorString() const;

private:
    void discard();

    QString m_folder;
    QString m_target;
    QString m_temporaryName;
    QFile m_file;
    bool m_committed = false;
    QString m_error;
};
