#include "rules/tracks/partialFile.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Hidden, and short enough to fit beside any name the folder holds.
constexpr char TemporaryPrefix[] = ".belvox-";
constexpr char TemporarySuffix[] = ".part";
constexpr int RandomLength = 6;
// Collisions need another program making the same names; a folder that keeps
// answering "exists" is not worth more tries.
constexpr int NameAttempts = 100;

QByteArray randomPart()
{
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(RandomLength, Qt::Uninitialized);
    for (char &c : part)
        c = Alphabet[QRandomGenerator::global()->bounded(int(sizeof Alphabet) - 1)];
    return part;
}

QString systemWords(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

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
    const QByteArray folder = QFile::encodeName(m_folder + QDir::separator());
    int fd = -1;
    QByteArray name;
    for (int attempt = 0; attempt < NameAttempts && fd < 0; ++attempt) {
        name = folder + TemporaryPrefix + randomPart() + TemporarySuffix;
        // Mode 0666 lets the umask (or the folder's default ACL) decide, as for
        // any program's files: mkstemp's 0600 would keep the track from the
        // player or media server of another account. The temporary name is
        // unguessable, and the partial content is no secret.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            m_error = systemWords(errno);
            return false;
        }
    }
    if (fd < 0) {
        m_error = systemWords(EEXIST);
        return false;
    }
    m_temporaryName = QFile::decodeName(name);
    // Unbuffered: each block from the network goes to the file in one write.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        m_error = m_file.errorString();
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

QString PartialFile::errorString() const
{
    if (!m_error.isEmpty())
        return m_error;
    if (m_file.error() != QFileDevice::NoError)
        return m_file.errorString();
    return {};
}

bool PartialFile::commit()
{
    if (!m_file.isOpen())
        return false;
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError;
    const QString writeError = m_file.errorString();
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError) {
        m_error = written ? m_file.errorString() : writeError;
        return false;
    }
    if (std::rename(QFile::encodeName(m_temporaryName).constData(),
                    QFile::encodeName(m_target).constData()) != 0) {
        m_error = systemWords(errno);
        return false;
    }
    m_committed = true;
    return true;
}

void PartialFile::discard()
{
    m_file.close();
    if (!m_temporaryName.isEmpty())
        ::unlink(QFile::encodeName(m_temporaryName).constData());
}
