#pragma once

#include <QByteArray>

#include <optional>

// Where an address leads, as libcurl's own URL parser reads it: the scheme,
// the host (lower case) and the port (the scheme's default when none is
// named), and whether it carries user info (a name, a password or login
// options).
struct UrlSite
{
    QByteArray scheme;
    QByteArray host;
    long port = 0;
    bool hasUserInfo = false;

    // The same scheme, host and port; user info is not compared.
    bool sameOrigin(const UrlSite &other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// Nothing when the address cannot be read.
std::optional<UrlSite> siteOf(const QByteArray &url);

// Where a redirect from the address from leads with the Location value
// location, resolved as libcurl resolves it before following; nothing when
// it cannot be.
std::optional<UrlSite> redirectSite(const QByteArray &from, const QByteArray &location);
