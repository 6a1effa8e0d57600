#include "update/webUpdateProductKey.h"

#include "UpdatePublicKeyConfig.h"

namespace {

QByteArray &replacement()
{
    static QByteArray key;
    return key;
}

} // namespace

QByteArray ProductUpdatePublicKey()
{
    if (!replacement().isEmpty())
        return replacement();
    // A release built with its own key pair names the public half at
    // configure time; otherwise the product's key below is trusted.
    static constexpr unsigned char Configured[] = {BELVOX_CONFIGURED_UPDATE_PUBLIC_KEY 0};
    static constexpr unsigned char Builtin[] = {0x22, 0xbd, 0x44, 0xc0, 0xb9, 0xa2, 0x7e, 0x1d,
                                                0x26, 0x56, 0xd8, 0x27, 0x23, 0x8b, 0xb2, 0x3b,
                                                0x3f, 0xa5, 0xbe, 0x99, 0x66, 0x18, 0x40, 0xa9,
                                                0xb0, 0x59, 0x4d, 0x40, 0x16, 0xc4, 0x3b, 0x11};
    static_assert(sizeof Configured == 1 || sizeof Configured == sizeof Builtin + 1);
    const auto *Key = sizeof Configured > 1 ? Configured : Builtin;
    return QByteArray(reinterpret_cast<const char *>(Key), sizeof Builtin);
}

void ReplaceProductUpdatePublicKey(const QByteArray &publicKey)
{
    replacement() = publicKey;
}
