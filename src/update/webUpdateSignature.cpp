/*
 * Signs and checks an update's control file with Ed25519 detached signatures through libsodium.
 * sign adds a missing line end, signs the whole body and appends a "signature=" line holding the
 * Base64 signature. verifiedBody splits that last line off, decodes it and checks it against every
 * byte before it, and returns the body only when all of this succeeds. Each path calls
 * ensureSodium before its first libsodium call that needs an initialised library.
 */
#include "update/webUpdateSignature.h"

#include <sodium.h>

#include <stdexcept>

namespace UpdateSignature {

namespace {

const QByteArray SignatureKey = QByteArrayLiteral("signature=");

void ensureSodium()
{
    // Idempotent and thread-safe; a negative result means no usable random source.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

KeyPair generateKeyPair()
{
    ensureSodium();
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QByteArray sign(const QByteArray &body, const QByteArray &secretKey)
{
    static_assert(SecretKeyBytes == crypto_sign_SECRETKEYBYTES);
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw std::invalid_argument("an Ed25519 secret key has 64 bytes");
    ensureSodium();
    // The added line end is signed too, so the body that verifiedBody cuts off, up to and
    // including the newline before the signature line, matches these bytes exactly.
    QByteArray signedBody = body;
    if (!signedBody.endsWith('\n'))
        signedBody.append('\n');
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         bytes(signedBody), static_cast<unsigned long long>(signedBody.size()),
                         bytes(secretKey));
    // For example, body "a=1" gives "a=1\nsignature=" followed by 88 Base64 characters (64 bytes)
    // and "\n".
    return signedBody + SignatureKey + signature.toBase64() + '\n';
}

std::optional<QByteArray> verifiedBody(const QByteArray &signedFile, const QByteArray &publicKey)
{
    static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;

    // One trailing "\n" and then one "\r" are dropped, so a signature line ending in LF, CRLF or
    // nothing is read alike; the body below is unaffected.
    QByteArrayView text = signedFile;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    // The signature line is the last one; the body is everything before it.
    const qsizetype lineStart = text.lastIndexOf('\n') + 1;
    // lastIndexOf gives -1 when there is no newline at all, so a file holding only a signature
    // line, with no body, is rejected.
    if (lineStart == 0)
        return std::nullopt;
    const QByteArrayView line = text.sliced(lineStart);
    if (!line.startsWith(SignatureKey))
        return std::nullopt;
    // With the abort flag any stray character fails the decode instead of being skipped, and the
    // size check then demands exactly 64 bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        line.sliced(SignatureKey.size()).toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES)
        return std::nullopt;

    ensureSodium();
    // The body is taken from signedFile, not the trimmed view, so it keeps its final newline,
    // which is part of what sign() signed.
    const QByteArray body = signedFile.first(lineStart);
    if (crypto_sign_verify_detached(bytes(*decoded), bytes(body),
                                    static_cast<unsigned long long>(body.size()),
                                    bytes(publicKey)) != 0)
        return std::nullopt;
    return body;
}

} // namespace UpdateSignature
