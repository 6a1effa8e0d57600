/*
 * Turns a track page address into the address of its audio file. The page is fetched under the
 * site root, the preview link is cut out of its script text, and the word preview is swapped for
 * the requested format. resolve() reports any failure as empty text, while resolveExplained()
 * names the cause and lets a cancel escape.
 */
#include "rules/site/linkResolution.h"

#include "net/httpClient.h"
#include "rules/site/siteAddresses.h"
#include "rules/site/siteMarkers.h"
#include "rules/site/textRules.h"
#include "rules/site/urlJoin.h"

#include <exception>

namespace LinkResolution {

QString previewLink(QStringView page)
{
    using TextRules::find;
    const qsizetype marker = find(SiteMarkers::DownloadLink, page, 1);
    // find returns 1-based positions, so 0 is the miss; start is the first unit after the marker's
    // opening apostrophe.
    if (marker == 0)
        return {};
    const qsizetype start = marker + SiteMarkers::DownloadLink.size();
    const qsizetype end = find(u"'", page, start);
    if (end == 0)
        return {};
    const QString value = TextRules::trimmed(TextRules::copy(page, start, end - start));
    if (value.isEmpty())
        return {};
    return QStringLiteral("http:") + value;
}

QString replaceIgnoringCase(QStringView text, QStringView what, QStringView with)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(what, from, Qt::CaseInsensitive);
        // An empty what is found at every position, so without this test the loop would never
        // advance.
        if (at < 0 || what.isEmpty())
            break;
        result += text.sliced(from, at - from);
        result += with;
        from = at + what.size();
    }
    result += text.sliced(from);
    return result;
}

QString formatVariant(const QString &link, RingtoneFormat format)
{
    if (format == RingtoneFormat::Mp3)
        return replaceIgnoringCase(link, u"preview", u"mp3");
    const QString iphone = replaceIgnoringCase(link, u"preview", u"iphone");
    return replaceIgnoringCase(iphone, u".mp3", u".m4r");
}

QString downloadUrlFromPage(QStringView page, RingtoneFormat format)
{
    const QString link = previewLink(page);
    return link.isEmpty() ? QString() : formatVariant(link, format);
}

QString fetchTrackPage(HttpClient &client, const QString &trackUrl)
{
    const QString address = joinOnRoot(SiteRoot(), trackUrl);
    if (address.isEmpty())
        return {}; // a link that leaves the site is never requested
    try {
        return client.get(address);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace LinkResolution

QString LinkResolution::resolve(HttpClient &client, const QString &trackUrl, RingtoneFormat format)
{
    return downloadUrlFromPage(fetchTrackPage(client, trackUrl), format);
}

LinkResolution::Resolution
LinkResolution::resolveExplained(HttpClient &client, const QString &trackUrl, RingtoneFormat format)
{
    const QString address = joinOnRoot(SiteRoot(), trackUrl);
    if (address.isEmpty()) // a link that leaves the site is never requested
        return {{},
                Resolution::Failure::PageUnavailable,
                QStringLiteral("the track's address leaves the ringtone site")};
    QString page;
    try {
        page = client.get(address);
    } catch (const HttpError &error) {
        // Only a cancel propagates; other HttpErrors become PageUnavailable with the error's own
        // reason text.
        if (error.kind() == HttpError::Kind::Cancelled)
            throw;
        return {{}, Resolution::Failure::PageUnavailable, error.reason()};
    }
    const QString url = downloadUrlFromPage(page, format);
    if (url.isEmpty())
        return {{},
                Resolution::Failure::NoAudioLink,
                QStringLiteral("the track page has no audio link")};
    return {url, Resolution::Failure::None, {}};
}
