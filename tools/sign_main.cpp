// belvox-sign-update: makes release key pairs and signs update control files.
//
//   belvox-sign-update keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   belvox-sign-update sign SECRET_KEY_FILE CONTROL_FILE [SIGNED_FILE]
//
// Key files hold the key in Base64 on one line; keygen never overwrites a
// file. Without SIGNED_FILE the signed control file goes to standard output.
#include "update/webUpdateSignature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Wipes the secret key from memory however the program ends.
class SecretKey
{
public:
    explicit SecretKey(QByteArray key) : m_key(std::move(key)) {}
    ~SecretKey() { sodium_memzero(m_key.data(), static_cast<size_t>(m_key.size())); }
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
    const QByteArray &bytes() const { return m_key; }

private:
    QByteArray m_key;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(permissions) || file.write(data) != data.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A file that must not exist yet, created with its final rights (so no one
// can open it in between) and removed again unless keep() is reached.
class NewFile
{
public:
    NewFile(const QString &path, mode_t mode) : m_path(path), m_native(QFile::encodeName(path))
    {
        m_fd = ::open(m_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
        if (m_fd < 0 && errno == EEXIST)
            throw std::runtime_error(path.toStdString() +
                                     " already exists; refusing to overwrite it");
        if (m_fd < 0)
            fail();
    }
    ~NewFile()
    {
        if (m_fd < 0)
            return;
        // Only the file made here goes, not one that took its name since.
        struct stat own;
        struct stat named;
        if (!m_kept && ::fstat(m_fd, &own) == 0 && ::lstat(m_native.constData(), &named) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            ::unlink(m_native.constData());
        ::close(m_fd);
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void write(const QByteArray &data)
    {
        qsizetype written = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(m_fd, data.constData() + written,
                                      static_cast<size_t>(data.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail();
            written += n;
        }
        if (::fsync(m_fd) != 0)
            fail();
    }
    void keep() { m_kept = true; }

private:
    [[noreturn]] void fail() const
    {
        const int error = errno;
        throw std::runtime_error("cannot write " + m_path.toStdString() + ": " +
                                 std::strerror(error));
    }

    QString m_path;
    QByteArray m_native;
    int m_fd = -1;
    bool m_kept = false;
};

QByteArray readSecretKey(const QString &path)
{
    const auto key = QByteArray::fromBase64Encoding(readFile(path).trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != UpdateSignature::SecretKeyBytes)
        throw std::runtime_error(path.toStdString() + " holds no Ed25519 secret key");
    return *key;
}

int keygen(const QString &secretPath, const QString &publicPath)
{
    // Both names are claimed before anything is written: an existing key of
    // either half is never replaced, nor left beside a new other half.
    NewFile secretFile(secretPath, S_IRUSR | S_IWUSR);
    NewFile publicFile(publicPath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    UpdateSignature::KeyPair pair = UpdateSignature::generateKeyPair();
    // Moved, not shared: the wipe must reach the only copy.
    const SecretKey secret(std::move(pair.secretKey));
    const SecretKey encoded(secret.bytes().toBase64() + '\n');
    secretFile.write(encoded.bytes());
    publicFile.write(pair.publicKey.toBase64() + '\n');
    secretFile.keep();
    publicFile.keep();
    return 0;
}

int sign(const QString &secretPath, const QString &controlPath, const QString &outputPath)
{
    const SecretKey secret(readSecretKey(secretPath));
    const QByteArray signedFile = UpdateSignature::sign(readFile(controlPath), secret.bytes());
    if (outputPath.isEmpty()) {
        if (std::fwrite(signedFile.constData(), 1, static_cast<size_t>(signedFile.size()),
                        stdout) != static_cast<size_t>(signedFile.size()))
            throw std::runtime_error("cannot write the signed file");
        return 0;
    }
    writeFile(outputPath, signedFile,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
    return 0;
}

int usage()
{
    std::fputs("usage: belvox-sign-update keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
               "       belvox-sign-update sign SECRET_KEY_FILE CONTROL_FILE [SIGNED_FILE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    try {
        const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        const auto arg = [&](int i) {
            return i < argc ? QString::fromLocal8Bit(argv[i]) : QString();
        };
        if (command == QLatin1String("keygen") && argc == 4)
            return keygen(arg(2), arg(3));
        if (command == QLatin1String("sign") && (argc == 4 || argc == 5))
            return sign(arg(2), arg(3), arg(4));
        return usage();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "belvox-sign-update: %s\n", error.what());
        return 1;
    }
}
