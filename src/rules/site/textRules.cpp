/*
 * Implements the 1-based find, copy and trim that the scrapers share, converting to and from the
 * 0-based QStringView calls.
 */
#include "rules/site/textRules.h"

namespace TextRules {

qsizetype find(QStringView what, QStringView text, qsizetype from)
{
    if (from < 1 || what.isEmpty() || from - 1 + what.size() > text.size())
        return 0;
    const qsizetype index = text.indexOf(what, from - 1, Qt::CaseSensitive);
    // Example: finding c in abc from 1 gives index 2, returned as 3.
    return index < 0 ? 0 : index + 1;
}

QString copy(QStringView text, qsizetype start, qsizetype count)
{
    if (start < 1)
        start = 1;
    if (start > text.size() || count <= 0)
        return {};
    const qsizetype available = text.size() - (start - 1);
    // Example: copy of hello from 4 for 10 units has 2 available and gives lo.
    return text.mid(start - 1, count < available ? count : available).toString();
}

QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace TextRules
