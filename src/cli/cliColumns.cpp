/*
 * Measures and cuts text by terminal columns. Each code point is sized with the C library's
 * wcwidth, and one it cannot size counts as one column. width sums these sizes, cut keeps the
 * longest prefix that fits, and elideMiddle keeps a head and a tail around a one-column ellipsis.
 */
#include "cli/cliColumns.h"

#include <QList>

#include <cwchar>

namespace CliColumns {

namespace {

int columnsOf(char32_t c)
{
    const int columns = ::wcwidth(static_cast<wchar_t>(c));
    // wcwidth returns -1 for a character it cannot size, such as a control character, and that is
    // counted as one column.
    return columns < 0 ? 1 : columns;
}

} // namespace

int width(const QString &text)
{
    int total = 0;
    for (const char32_t c : text.toUcs4())
        total += columnsOf(c);
    return total;
}

QString cut(const QString &text, int columns)
{
    const QList<uint> characters = text.toUcs4();
    QList<uint> kept;
    int used = 0;
    for (const uint c : characters) {
        used += columnsOf(c);
        // The first character that would go past the limit ends the copy, and anything after it is
        // dropped, even zero-width marks. With columns 5, "日本語" (2+2+2) keeps "日本".
        if (used > columns)
            break;
        kept.append(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

QString elideMiddle(const QString &text, int columns)
{
    if (width(text) <= columns)
        return text;
    if (columns <= 0)
        return {};
    const QList<uint> characters = text.toUcs4();
    const int room = columns - 1; // the ellipsis takes one
    // The head gets the larger half of what is left after the ellipsis. With columns 8, room is 7,
    // so the head gets 4 and the tail 3, and "abcdefghij" becomes "abcd…hij".
    int headRoom = room - room / 2;
    int tailRoom = room / 2;
    qsizetype head = 0;
    while (head < characters.size() && columnsOf(characters[head]) <= headRoom)
        headRoom -= columnsOf(characters[head++]);
    qsizetype tail = characters.size();
    // The tail stops at head, so the two parts never overlap. Both walks stop at the first
    // character that does not fit, so a wide character at the edge leaves its room unused.
    while (tail > head && columnsOf(characters[tail - 1]) <= tailRoom)
        tailRoom -= columnsOf(characters[--tail]);
    const auto *data = reinterpret_cast<const char32_t *>(characters.constData());
    return QString::fromUcs4(data, head) + u'…' +
           QString::fromUcs4(data + tail, characters.size() - tail);
}

} // namespace CliColumns
