/*
 * Writes a download into a hidden temporary file inside the target folder and gives it the target
 * name only on commit. open must succeed before commit can, and a PartialFile destroyed without a
 * successful commit deletes its temporary file, so the target name never holds a partly written
 * download.
 */
#include "download/partialFile.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Hidden, and short enough to fit beside any name the folder holds.
constexpr char TemporaryPattern[] = ".belvox-XXXXXX.part";
// mkostemps leaves this many trailing characters alone, so only the six X's before ".part" are
// replaced.
constexpr int TemporarySuffixLength = 5; // ".part"
} // namespace

PartialFile::PartialFile(const QString &folder, const QString &target)
    : m_folder(folder), m_target(target)
{
}

PartialFile::~PartialFile()
{
    if (!m_committed)
        discard();
}

bool PartialFile::open()
{
    QByteArray pattern =
        QFile::encodeName(m_folder + QDir::separator()) + QByteArray(TemporaryPattern);
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    const int fd = ::mkostemps(pattern.data(), TemporarySuffixLength, O_CLOEXEC);
    if (fd < 0)
        return false;
    m_temporaryName = QFile::decodeName(pattern);
    // Unbuffered: each block from the network goes to the file in one write.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool PartialFile::commit()
{
    if (!m_file.isOpen())
        return false;
    // The write error is taken before close and close's own error after it, so a failed final
    // write is caught either way.
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError;
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError)
        return false;
    // Both names lie in one folder, so the rename makes the target appear whole or not at all; on
    // failure m_committed stays false and the destructor deletes the temporary file.
    if (std::rename(QFile::encodeName(m_temporaryName).constData(),
                    QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_committed = true;
    return true;
}

void PartialFile::discard()
{
    m_file.close();
    // Before a successful mkostemps there is no temporary name and nothing is unlinked.
    if (!m_temporaryName.isEmpty())
        ::unlink(QFile::encodeName(m_temporaryName).constData());
}
