/*
 * Turns the settings dialog's proxy controls into a ProxyDecision and gives HTTP clients their
 * common settings. DecideProxy feeds the port text to ConvertPort, and the optional HttpProxy it
 * yields is what ApplyCommonSetup takes. ApplyDownloadSetup sets no proxy, so a download client
 * stays on the direct connection HttpClient starts with.
 */
#include "net/clientSetup.h"

#include <algorithm>
#include <limits>

namespace {

// Nothing but units at or below U+0020, as the page scrapers trim them.
bool isBlank(const QString &text)
{
    // Empty text counts as blank, since all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace

// The value stops growing once it passes INT_MAX + 1, so the long long never overflows. Yet
// "-2147483648" reaches 2147483648 and is negated to INT_MIN, while "+2147483648" fails the range
// check. No port range is checked here: "0" or "-5" converts.
std::optional<int> ConvertPort(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

// An unconvertible port still yields a proxy, with portInvalid set. The password is taken only
// together with a non-blank user name.
ProxyDecision DecideProxy(const ProxyFields &fields)
{
    ProxyDecision decision;
    if (!fields.enabled)
        return decision;

    HttpProxy proxy;
    proxy.server = fields.server;
    if (!isBlank(fields.port)) {
        if (const auto port = ConvertPort(fields.port))
            proxy.port = *port;
        else
            decision.portInvalid = true;
    }
    if (!isBlank(fields.username)) {
        proxy.username = fields.username;
        proxy.password = fields.password;
    }
    proxy.basicAuthentication = true;
    decision.proxy = proxy;
    return decision;
}

void ApplyCommonSetup(HttpClient &client, const std::optional<HttpProxy> &proxy)
{
    if (proxy)
        client.setProxy(*proxy);
    client.setCookiesEnabled(true);
    client.setFollowRedirects(true);
    // Site pages stay on the site: a redirect must not carry the search, a
    // result page or a track page (and its cookies) to another host.
    client.setRedirectScope(HttpClient::RedirectScope::SameSite);
    client.setUserAgent(QString::fromLatin1(IcsUserAgent));
}

void ApplyDownloadSetup(HttpClient &client)
{
    client.setFollowRedirects(true);
    client.setCookiesEnabled(true);
    client.setUserAgent(QString::fromLatin1(DownloadUserAgent));
}
