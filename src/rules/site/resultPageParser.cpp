#include "rules/site/resultPageParser.h"

#include "rules/site/siteMarkers.h"
#include "rules/site/textRules.h"

using TextRules::copy;
using TextRules::trimmed;

namespace {

// A find that remembers its last answer. The row loop moves forward through
// the page, so most searches start inside a stretch already known to hold no
// match; answering those from memory keeps pages whose rows lack an artist or
// a link linear instead of quadratic.
class ForwardFind
{
public:
    ForwardFind(QStringView page, QStringView what) : m_page(page), m_what(what) {}

    qsizetype operator()(qsizetype from)
    {
        if (from >= 1 && m_from >= 1 && from >= m_from && (m_found == 0 || from <= m_found))
            return m_found;
        m_from = from;
        m_found = TextRules::find(m_what, m_page, from);
        return m_found;
    }

private:
    QStringView m_page;
    QStringView m_what;
    qsizetype m_from = 0;
    qsizetype m_found = 0;
};

} // namespace

qsizetype ParseResultPage(QStringView page, TResultList &list)
{
    ForwardFind findRow(page, SiteMarkers::RowMarker);
    ForwardFind findLink(page, SiteMarkers::LinkOpener);
    ForwardFind findQuote(page, u"\"");
    ForwardFind findLinkEnd(page, SiteMarkers::LinkEnd);
    ForwardFind findArtist(page, SiteMarkers::ArtistOpener);
    ForwardFind findArtistEnd(page, SiteMarkers::ArtistEnd);

    qsizetype r = findRow(1);
    while (r > 0) {
        Tmp3 &record = list.emplace_back();
        record.aid = static_cast<std::int64_t>(list.size());
        record.owner_id = 0;

        // Every search starts at the row marker and may run into later rows:
        // a row without its own artist takes the next one found.
        const qsizetype p = findLink(r);
        const qsizetype a = p + SiteMarkers::LinkOpener.size();
        const qsizetype q = findQuote(a);
        record.url = trimmed(copy(page, a, q - a));

        // q + 1 is the tag's closing '>', stepped over unread.
        const qsizetype e = findLinkEnd(q + 2);
        record.title = trimmed(copy(page, q + 2, e - (q + 2)));

        const qsizetype s = findArtist(r);
        const qsizetype t = s + SiteMarkers::ArtistOpener.size();
        const qsizetype u = findArtistEnd(t);
        if (t > SiteMarkers::ArtistOpener.size())
            record.artist = trimmed(copy(page, t, u - t));

        record.engine = EngineAudiko;
        record.hThread.reset();

        r = findRow(r + 1);
    }
    return static_cast<qsizetype>(list.size());
}
