/*
 * Holds the shared result list and sorts it by a key of artist then title; SortResults computes
 * every key once and quicksorts records and keys in step, so both arrays must stay aligned.
 */
#include "rules/tracks/resultList.h"

#include <utility>

TResultList ResultList;

QString SortKey(const Tmp3 &record)
{
    // Artist and title join with no separator, so artist ab with title c and artist a with title
    // bc share the key ABC.
    QString key = record.artist + record.title;
    for (QChar &c : key) {
        const char16_t u = c.unicode();
        // Only ASCII a-z are folded; é and other letters keep their code units.
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - (u'a' - u'A')));
    }
    return key;
}

namespace {

// Ordinal comparison of UTF-16 code units; a prefix sorts first.
bool keyLess(const QString &a, const QString &b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
}

// Hoare partitioning around the middle element, recursing as the classic
// range sort does; keys are computed once and moved along with the records.
void rangeSort(TResultList &list, std::vector<QString> &keys, std::ptrdiff_t iLo,
               std::ptrdiff_t iHi)
{
    std::ptrdiff_t lo = iLo;
    std::ptrdiff_t hi = iHi;
    // The pivot is copied, so the swaps below cannot change it mid-pass.
    const QString pivot = keys[static_cast<std::size_t>((iLo + iHi) / 2)];
    do {
        while (keyLess(keys[static_cast<std::size_t>(lo)], pivot))
            ++lo;
        while (keyLess(pivot, keys[static_cast<std::size_t>(hi)]))
            --hi;
        if (lo <= hi) {
            if (lo != hi) {
                std::swap(list[static_cast<std::size_t>(lo)], list[static_cast<std::size_t>(hi)]);
                std::swap(keys[static_cast<std::size_t>(lo)], keys[static_cast<std::size_t>(hi)]);
            }
            ++lo;
            --hi;
        }
    } while (lo <= hi);
    if (hi > iLo)
        rangeSort(list, keys, iLo, hi);
    if (lo < iHi)
        rangeSort(list, keys, lo, iHi);
}

} // namespace

void SortResults(TResultList &list)
{
    // Also keeps an empty list from calling rangeSort with a high index of -1.
    if (list.size() < 2)
        return;
    std::vector<QString> keys;
    keys.reserve(list.size());
    for (const Tmp3 &record : list)
        keys.push_back(SortKey(record));
    rangeSort(list, keys, 0, static_cast<std::ptrdiff_t>(list.size()) - 1);
}

bool NoActiveDownloads(const TResultList &list)
{
    for (const Tmp3 &record : list) {
        if (record.hThread)
            return false;
    }
    return true;
}
