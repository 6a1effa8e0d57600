// libFuzzer target for what the site sends: the first byte chooses which of
// its texts the rest of the input stands for.
//   0: a response body as the search worker receives it, decoded by the
//      declared or sniffed charset and then parsed as a result page;
//   1: a track page, from which the address of the file to download is taken;
//   2: a link or data path, joined to a site root.
#include "net/httpClient.h"
#include "rules/site/linkResolution.h"
#include "rules/site/resultPageParser.h"
#include "rules/site/siteMarkers.h"
#include "rules/site/urlJoin.h"
#include "rules/tracks/resultList.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The second byte picks the Content-Type header the body arrives with.
QString decodedBody(const std::uint8_t *data, std::size_t size)
{
    static const QByteArray contentTypes[] = {
        QByteArray(),
        QByteArrayLiteral("text/html"),
        QByteArrayLiteral("text/html; charset=utf-8"),
        QByteArrayLiteral("text/html; charset=windows-1251"),
        QByteArrayLiteral("text/html; charset=\"koi8-r\""),
        QByteArrayLiteral("text/html; charset=no-such-charset"),
        QByteArrayLiteral("text/html; charset=utf-16"),
        QByteArrayLiteral("text/html;charset="),
    };
    if (size == 0)
        return {};
    const QByteArray &contentType = contentTypes[data[0] % std::size(contentTypes)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));
    return decodeHttpBody(body, contentType);
}

void resultPage(const std::uint8_t *data, std::size_t size)
{
    const QString page = decodedBody(data, size);
    if (page.contains(SiteMarkers::NoResults))
        return;
    TResultList list;
    const qsizetype count = ParseResultPage(page, list);
    check(count == static_cast<qsizetype>(list.size()));
}

void trackPage(const std::uint8_t *data, std::size_t size)
{
    const QString page = decodedBody(data, size);
    const QString link = LinkResolution::previewLink(page);
    const QString mp3 = LinkResolution::downloadUrlFromPage(page, RingtoneFormat::Mp3);
    const QString iphone = LinkResolution::downloadUrlFromPage(page, RingtoneFormat::Iphone);
    check(link.isEmpty() == mp3.isEmpty() && link.isEmpty() == iphone.isEmpty());
    if (link.isEmpty())
        return;
    check(link.startsWith(QStringLiteral("http:")) && link.size() > 5);
    check(!mp3.contains(QStringLiteral("preview"), Qt::CaseInsensitive));
    check(!iphone.contains(QStringLiteral("preview"), Qt::CaseInsensitive));
    check(!iphone.contains(QStringLiteral(".mp3"), Qt::CaseInsensitive));
}

bool plainPathCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'/' || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

// The second byte picks the root; the rest is the tail, as UTF-8.
void joinedAddress(const std::uint8_t *data, std::size_t size)
{
    static const QString roots[] = {
        QStringLiteral("http://audiko.net"),         QStringLiteral("http://127.0.0.1:8080"),
        QStringLiteral("http://[::1]:8080"),         QStringLiteral("http://[::1]"),
        QStringLiteral("http://www.example.org:80"),
    };
    if (size == 0)
        return;
    const QString &root = roots[data[0] % std::size(roots)];
    const QString tail = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    const QString joined = joinOnRoot(root, tail);

    // A plain path on the site is never refused.
    if (tail.startsWith(u'/') && std::all_of(tail.begin(), tail.end(), plainPathCharacter))
        check(joined == root + tail);
    if (joined.isEmpty())
        return;
    check(joined == root + tail);
    const auto authority = httpAuthority(joined);
    const auto rootAuthority = httpAuthority(root);
    check(authority && rootAuthority && !authority->hasUserInfo &&
          authority->host == rootAuthority->host && authority->port == rootAuthority->port);
    // A second parser, where it accepts the address, agrees on where it leads.
    const QUrl url(joined, QUrl::StrictMode);
    if (url.isValid()) {
        const QUrl rootUrl(root, QUrl::StrictMode);
        check(url.host() == rootUrl.host() && url.port(80) == rootUrl.port(80) &&
              url.userInfo().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        resultPage(data + 1, size - 1);
        break;
    case 1:
        trackPage(data + 1, size - 1);
        break;
    default:
        joinedAddress(data + 1, size - 1);
        break;
    }
    return 0;
}
