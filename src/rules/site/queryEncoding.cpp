/*
 * Encodes a search query for the site's q parameter, walking it one character at a time (a
 * surrogate pair counted as one) and choosing plus, a fixed escape, the character itself or its
 * UTF-8 bytes as %XX.
 */
#include "rules/site/queryEncoding.h"

#include <QStringView>

namespace {

bool writtenUnchanged(char32_t c)
{
    // Everything below U+0021, a space included, and above U+0080 is escaped; the space never
    // reaches here because EncodeQuery turns it into + first.
    if (c < 0x21 || c > 0x80)
        return false;
    switch (c) {
    case U'*':
    case U'<':
    case U'>':
    case U'#':
    case U'%':
    case U'"':
    case U'{':
    case U'}':
    case U'|':
    case U'\\':
    case U'^':
    case U'[':
    case U']':
    case U'`':
        return false;
    default:
        return true;
    }
}

void appendPercentEncoded(QString &out, QStringView character)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    // Example: é (U+00E9) is C3 A9 in UTF-8 and becomes %C3%A9; a pair such as U+1F600 gives four
    // triplets.
    for (const char byte : character.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        out += u'%';
        out += QChar(hex[b >> 4]);
        out += QChar(hex[b & 0x0F]);
    }
}

} // namespace

QString EncodeQuery(const QString &query)
{
    QString out;
    out.reserve(query.size() * 3);
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query[i];
        // A surrogate pair is one character.
        const qsizetype width =
            (c.isHighSurrogate() && i + 1 < query.size() && query[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView character = QStringView(query).mid(i, width);
        i += width - 1;

        if (c == u' ')
            out += u'+';
        else if (c == u'+')
            out += QStringLiteral("%2B"); // a typed plus is not a space
        else if (c == u'&')
            out += QStringLiteral("%26"); // nor the end of the parameter
        else if (width == 1 && writtenUnchanged(c.unicode()))
            out += c;
        else
            appendPercentEncoded(out, character);
    }
    return out;
}
