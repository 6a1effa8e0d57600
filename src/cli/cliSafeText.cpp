/*
 * forTerminal first makes the text well formed, then replaces each steering UTF-16 unit in place,
 * so the length is unchanged.
 */
#include "cli/cliSafeText.h"

namespace CliSafeText {

namespace {

constexpr char16_t Replacement = u'\uFFFD';
constexpr char16_t ControlPictures = u'\u2400'; // U+2400 pictures U+0000, and so on
constexpr char16_t DeletePicture = u'\u2421';

} // namespace

QString wellFormed(const QString &text)
{
    QString result = text;
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        // A high surrogate followed by a low one is stepped over; a lone high or low one is
        // replaced.
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate())
            ++i; // a pair: one character
        else if (c.isSurrogate())
            result[i] = QChar(Replacement);
    }
    return result;
}

bool steersTerminal(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString forTerminal(const QString &text)
{
    QString result = wellFormed(text);
    for (QChar &c : result) {
        // Testing single units suffices: every steering character lies below U+D800.
        const char16_t unit = c.unicode();
        if (!steersTerminal(unit))
            continue;
        // A C0 control maps to U+2400 plus its code: ESC, 0x1B, gives U+241B.
        if (unit < 0x20)
            c = QChar(static_cast<char16_t>(ControlPictures + unit));
        else if (unit == 0x7F)
            c = QChar(DeletePicture);
        else
            c = QChar(Replacement);
    }
    return result;
}

} // namespace CliSafeText
