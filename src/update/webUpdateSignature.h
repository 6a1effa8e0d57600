#pragma once

#include <QByteArray>

#include <optional>

// Ed25519 signatures on an update's control file. A signed file is the body
// followed by one last line "signature=" + Base64 of the 64-byte detached
// signature over every byte of the body.
namespace UpdateSignature {

constexpr int PublicKeyBytes = 32;
constexpr int SecretKeyBytes = 64;

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair generateKeyPair();

// The body, with a line end added when it lacks one, and its signature line.
// Throws std::invalid_argument for a key of the wrong size.
QByteArray sign(const QByteArray &body, const QByteArray &secretKey);

// The body of a signed file whose signature verifies with publicKey; nothing
// when the key, the layout or the signature is wrong.
std::optional<QByteArray> verifiedBody(const QByteArray &signedFile, const QByteArray &publicKey);

} // namespace UpdateSignature
