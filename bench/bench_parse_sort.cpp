// Throughput of the result-page parser and time of the sort on a full result list.
#include "benchTiming.h"
#include "rules/site/resultPageParser.h"
#include "rules/tracks/resultList.h"

#include <QString>

namespace {

// Artists repeat every 97 rows, and each row carries a link, a rating and a download count for the
// parser to take apart.
QString resultRow(int i)
{
    return QStringLiteral("<tr>\n  <td class=\"number\">%1</td>\n  <td class=\"name\"><a "
                          "href=\"/ringtone/track-number-%1-%2\">Track Title Number %1</a>\n"
                          "  <span class=\"artist\">Artist Name %2</span></td>\n"
                          "  <td class=\"rating\"><div class=\"stars\" style=\"width:80%\"></div>"
                          "</td><td class=\"downloads\">12,345</td>\n</tr>\n")
        .arg(i)
        .arg(i % 97);
}

// Rows are added while either limit is unmet: page(40, 0) gives exactly 40 rows, and page(0,
// 1000000) adds rows until the text reaches a million characters.
QString page(int rows, qsizetype minimumSize)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><title>Results</title></head><body>"
                                  "<div class=\"header\">") +
                   QString(2000, u'x') + QStringLiteral("</div><table>\n");
    for (int i = 1; i <= rows || html.size() < minimumSize; ++i)
        html += resultRow(i);
    html += QStringLiteral("</table><div class=\"pages\" data-path=\"/search?q=x&amp;page={page}\">"
                           "</div></body></html>");
    return html;
}

void measureParse(const char *label, const QString &html, int runs)
{
    qsizetype rows = 0;
    const double ms = medianMilliseconds(runs, [&] {
        TResultList list;
        rows = ParseResultPage(html, list);
    });
    // Size is counted in UTF-8 bytes, and the rate is megabytes divided by seconds.
    const double megabytes = static_cast<double>(html.toUtf8().size()) / 1e6;
    std::printf("ParseResultPage %-14s %8.3f MB  %6lld rows  %8.3f ms  %8.1f MB/s\n", label,
                megabytes, static_cast<long long>(rows), ms, megabytes / (ms / 1000.0));
}

} // namespace

int main()
{
    measureParse("40-row page", page(40, 0), 2000);
    // Fewer runs are used for the large page, since each one takes far longer.
    measureParse("1 MB page", page(0, 1000 * 1000), 50);

    TResultList records;
    for (int i = 0; i < 1100; ++i) {
        Tmp3 r;
        // Artist numbers come out of order (0, 434, 369 and so on for the first three), so the
        // sort has real work to do.
        r.artist = QStringLiteral("Artist %1").arg((i * 7919) % 499);
        r.title = QStringLiteral("Song title %1").arg(i % 37);
        r.aid = i + 1;
        records.push_back(r);
    }
    // Each run sorts a fresh copy of the unsorted list, and as printed, the copy's cost is part of
    // the time.
    const double sortMs = medianMilliseconds(200, [&] {
        TResultList copy = records;
        SortResults(copy);
    });
    std::printf("SortResults on 1100 records: %.3f ms (median, copy included)\n", sortMs);
    return 0;
}
