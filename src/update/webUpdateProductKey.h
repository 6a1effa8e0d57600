#pragma once

#include <QByteArray>

// The Ed25519 public key that signs Belvox's own updates. The secret half
// stays with whoever builds releases (belvox-sign-update keygen made it).
QByteArray ProductUpdatePublicKey();

// For tests and benchmarks that sign with their own pair; an empty key
// restores the product's.
void ReplaceProductUpdatePublicKey(const QByteArray &publicKey);
