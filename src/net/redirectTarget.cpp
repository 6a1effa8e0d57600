/*
 * Reads addresses with libcurl's URL parser to learn where they lead. siteOf parses one address.
 * redirectSite parses the origin and then sets the Location value on the same handle. Both pass
 * the parsed handle to siteOfParsed, which takes out the scheme, host, port and user info. Handles
 * and the strings libcurl returns are released by the deleters below.
 */
#include "net/redirectTarget.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter
{
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};

struct TextDeleter
{
    void operator()(char *text) const { curl_free(text); }
};

using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Gives one part of the parsed address as a copy. Nothing is returned when libcurl reports an
// error or hands back no text.
std::optional<QByteArray> part(const Url &url, CURLUPart what, unsigned flags = 0)
{
    char *raw = nullptr;
    const CURLUcode code = curl_url_get(url.get(), what, &raw, flags);
    // The text is owned before the code is checked, so it is freed with curl_free on failure too.
    const std::unique_ptr<char, TextDeleter> text(raw);
    if (code != CURLUE_OK || !text)
        return std::nullopt;
    return QByteArray(text.get());
}

std::optional<UrlSite> siteOfParsed(const Url &url)
{
    const auto scheme = part(url, CURLUPART_SCHEME);
    const auto host = part(url, CURLUPART_HOST);
    // With CURLU_DEFAULT_PORT libcurl supplies the scheme's port when none is written, so an https
    // address with no port gives "443".
    const auto port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->isEmpty() || !port)
        return std::nullopt;
    bool portOk = false;
    UrlSite site;
    // Scheme and host are lowered so that sameOrigin compares them without regard to case.
    site.scheme = scheme->toLower();
    site.host = host->toLower();
    site.port = port->toLong(&portOk);
    if (!portOk)
        return std::nullopt;
    // A user name, a password or login options, any one of them, sets hasUserInfo.
    for (const CURLUPart login : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS})
        site.hasUserInfo = site.hasUserInfo || part(url, login).has_value();
    return site;
}

} // namespace

std::optional<UrlSite> siteOf(const QByteArray &url)
{
    const Url parsed(curl_url());
    // CURLU_GUESS_SCHEME lets an address without a scheme still parse, and
    // CURLU_NON_SUPPORT_SCHEME accepts schemes libcurl was not built for.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.constData(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return siteOfParsed(parsed);
}

std::optional<UrlSite> redirectSite(const QByteArray &from, const QByteArray &location)
{
    const Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, from.constData(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // The flags libcurl follows a Location with: a relative one is resolved
    // against the address it came from.
    if (curl_url_set(parsed.get(), CURLUPART_URL, location.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    return siteOfParsed(parsed);
}
