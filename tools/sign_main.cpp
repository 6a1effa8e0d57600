// belvox-sign-update: makes release key pairs and signs update control files.
//
//   belvox-sign-update keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   belvox-sign-update sign SECRET_KEY_FILE CONTROL_FILE [SIGNED_FILE]
//
// Key files hold the key in Base64 on one line. Without SIGNED_FILE the
// signed control file goes to standard output.
#include "platform/WebUpdateSignature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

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
    const UpdateSignature::KeyPair pair = UpdateSignature::generateKeyPair();
    const SecretKey secret(pair.secretKey);
    writeFile(secretPath, secret.bytes().toBase64() + '\n',
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(publicPath, pair.publicKey.toBase64() + '\n',
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                  QFileDevice::ReadOther);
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
