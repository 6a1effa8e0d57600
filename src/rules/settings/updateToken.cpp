/*
 * Builds the update token from a file version. A fixed prefix and the version are joined, and each
 * character's low byte is XORed with a key byte. The result is taken as Latin-1, Base64-encoded in
 * 76-character lines and made fit for a URL.
 */
#include "rules/settings/updateToken.h"

#include "rules/settings/updateTokenKey.h"

QString UpdateToken;

QString BuildUpdateToken(const QString &fileVersion)
{
    const QString plain = QStringLiteral("DEZ/") + fileVersion;
    return MakeUrlSafe(Base64Lines(SingleByteText(ScrambleToken(plain))));
}

QString ScrambleToken(const QString &plain)
{
    QString scrambled(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const unsigned low = plain[i].unicode() & 0xFFu;
        // Key positions count from 1, so the first character uses keyByte(1); any bits above the
        // low byte of the plain character are dropped.
        scrambled[i] = QChar(static_cast<char16_t>(UpdateTokenKey::keyByte(i + 1) ^ low));
    }
    return scrambled;
}

QByteArray SingleByteText(const QString &scrambled)
{
    // Every code is below 256 by now, where Latin-1 is exact.
    return scrambled.toLatin1();
}

QString Base64Lines(const QByteArray &bytes)
{
    constexpr qsizetype LineLength = 76;
    const QByteArray encoded = bytes.toBase64();
    QString lines;
    // The reserve allows for two extra characters per full line, so 152 encoded characters reserve
    // 156.
    lines.reserve(encoded.size() + encoded.size() / LineLength * 2);
    for (qsizetype start = 0; start < encoded.size(); start += LineLength) {
        const QByteArray line = encoded.mid(start, LineLength);
        lines += QLatin1StringView(line);
        // Only a full line gets a CRLF, so 57 bytes, which give 76 Base64 characters, end with
        // one.
        if (line.size() == LineLength)
            lines += QLatin1StringView("\r\n");
    }
    return lines;
}

QString MakeUrlSafe(const QString &text)
{
    QString safe = text;
    // The Base64 characters + and / become - and _, and the = padding is dropped, while the line
    // breaks stay.
    safe.replace(u'+', u'-');
    safe.replace(u'/', u'_');
    safe.remove(u'=');
    return safe;
}
