/*
 * Renders the local site's HTML pages as strings. The result, endless and no-results pages share
 * PageHead, whose %1 is the title, and PageFoot, while the track page writes its own head so its
 * title can name the track. Result rows link to trackPagePath. The results div carries a data-path
 * with a literal "{page}" placeholder, beside pager links that name absolute /search or /endless
 * addresses. Text from the request is joined by concatenation rather than arg().
 */
#include "testsite/sitePages.h"

#include <algorithm>

namespace {

const QString PageHead = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>%1</title>\n"
                                        "</head>\n<body>\n");
const QString PageFoot = QStringLiteral("</body>\n</html>\n");

// Each link repeats the raw query, with empty place, order and tag parameters. The page number
// serves as both target and label.
QString pagerLink(const QString &rawQuery, int page)
{
    // Texts from the request are appended, never passed through arg(), so a
    // "%25" in a query stays what it is.
    const QString number = QString::number(page);
    return QStringLiteral("<a href=\"/search?q=") + rawQuery +
           QStringLiteral("&amp;place=&amp;order=&amp;tag=&amp;page=") + number +
           QStringLiteral("\">") + number + QStringLiteral("</a>\n");
}

} // namespace

// Rows are numbered from firstNumber upward, so page 2 at 20 rows per page starts at 21.
QString resultPageHtml(const ResultPage &page)
{
    QString html = PageHead.arg(QStringLiteral("Ringtones"));
    // The data-path keeps only q and page, with "{page}" written literally.
    html += QStringLiteral("<div class=\"results\" data-path=\"/search?q=") + page.rawQuery +
            QStringLiteral("&amp;page={page}\">\n");
    html += QStringLiteral("<table class=\"ringtones\">\n");
    int number = page.firstNumber;
    for (const SiteTrack *track : page.rows) {
        html += QStringLiteral("<tr>\n<td class=\"number\">") + QString::number(number++) +
                QStringLiteral("</td>\n<td><a href=\"") + trackPagePath(*track) +
                QStringLiteral("\">") + track->title +
                QStringLiteral("</a>\n<span class=\"artist\">") + track->artist +
                QStringLiteral("</span></td>\n</tr>\n");
    }
    html += QStringLiteral("</table>\n</div>\n");
    // The pager appears only before the last page and links at most PagerLinks pages ahead. Page 3
    // of 30 links pages 4 to 23, and page 28 of 30 links 29 and 30.
    if (page.page < page.pageCount) {
        html += QStringLiteral("<div class=\"pager\">\n");
        const int last = std::min(page.pageCount, page.page + PagerLinks);
        for (int next = page.page + 1; next <= last; ++next)
            html += pagerLink(page.rawQuery, next);
        html += QStringLiteral("</div>\n");
    }
    return html + PageFoot;
}

// Numbering runs across pages: page 3 with 10 rows shows 21 to 30, each linking to
// /ringtone/endless-<number>.
QString endlessPageHtml(int page, int rows, int last)
{
    // rows and last go into both the data-path and the next link, so every following page keeps
    // the same settings.
    const QString settings =
        QStringLiteral("rows=%1&amp;last=%2").arg(QString::number(rows), QString::number(last));
    QString html = PageHead.arg(QStringLiteral("Ringtones"));
    html += QStringLiteral("<div class=\"results\" data-path=\"/endless?") + settings +
            QStringLiteral("&amp;page={page}\">\n<table class=\"ringtones\">\n");
    for (int row = 1; row <= rows; ++row) {
        const QString number = QString::number((page - 1) * rows + row);
        html += QStringLiteral("<tr>\n<td class=\"number\">") + number +
                QStringLiteral("</td>\n<td><a href=\"/ringtone/endless-") + number +
                QStringLiteral("\">Endless ") + number +
                QStringLiteral("</a>\n<span class=\"artist\">Nobody</span></td>\n</tr>\n");
    }
    html += QStringLiteral("</table>\n</div>\n");
    // A last of 0 or below means the list never ends. With last 5, page 5 gets no next link.
    if (last <= 0 || page < last)
        html += QStringLiteral("<div class=\"pager\">\n<a href=\"/endless?") + settings +
                QStringLiteral("&amp;place=&amp;order=&amp;tag=&amp;page=") +
                QString::number(page + 1) + QStringLiteral("\">next</a>\n</div>\n");
    return html + PageFoot;
}

// The decoded query is HTML-escaped here, while the result page echoes the still-encoded q.
QString noResultsPageHtml(const QString &query)
{
    return PageHead.arg(QStringLiteral("Ringtones")) +
           QStringLiteral("<div class=\"empty\">We can\u2019t find any ringtones for \u201c") +
           query.toHtmlEscaped() + QStringLiteral("\u201d.</div>\n") + PageFoot;
}

QString trackPageHtml(const SiteTrack &track, const QString &host)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>") + track.artist +
           QStringLiteral(" - ") + track.title + QStringLiteral("</title>\n</head>\n<body>\n<h1>") +
           track.title + QStringLiteral("</h1>\n<span class=\"artist\">") + track.artist +
           QStringLiteral("</span>\n<script type=\"text/javascript\">\nvar mp3_url = '//") + host +
           QStringLiteral("/preview/") + QString::number(track.id) + u'/' + trackFileName(track) +
           QStringLiteral(".mp3';\n</script>\n") + PageFoot;
}
