// libFuzzer target: a response body as the search worker receives it, decoded by
// the declared or sniffed charset and then parsed as a result page.
#include "app/resultList.h"
#include "platform/HttpClient.h"
#include "search/resultPageParser.h"
#include "search/siteMarkers.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the Content-Type header the body arrives with.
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
    const QByteArray &contentType = contentTypes[data[0] % std::size(contentTypes)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));

    const QString page = decodeHttpBody(body, contentType);
    if (page.contains(SiteMarkers::NoResults))
        return 0;
    TResultList list;
    const qsizetype count = ParseResultPage(page, list);
    if (count != static_cast<qsizetype>(list.size()))
        __builtin_trap();
    return 0;
}
