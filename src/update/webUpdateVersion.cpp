/*
 * Parses dotted version text of one to four all-digit parts into a four-number array whose missing
 * parts stay zero, and prints all four parts back.
 */
#include "update/webUpdateVersion.h"

#include <QStringList>

std::optional<UpdateVersion> UpdateVersion::parse(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        return std::nullopt;
    UpdateVersion version;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Digits only: no sign, no blanks, nothing that toUInt() would forgive.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // The nine-digit cap keeps each part below 10^9, inside uint32, so toUInt cannot overflow;
        // "2.10" becomes 2, 10, 0, 0, and empty text fails as one empty part.
        version.m_parts[static_cast<size_t>(i)] = part.toUInt();
    }
    return version;
}

QString UpdateVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_parts[0])
        .arg(m_parts[1])
        .arg(m_parts[2])
        .arg(m_parts[3]);
}
