#pragma once

#include "net/httpClient.h"

#include <QString>

#include <optional>

// The proxy configuration as the settings dialog's controls hold it.
struct ProxyFields
{
    bool enabled = false;
    QString server;
    QString port;
    QString username;
    QString password;
};

// What a client is given from ProxyFields: no proxy when the switch is off;
// otherwise the server as typed, the port when it converts, the credentials
// only with a non-blank user name, and Basic credentials sent from the start.
struct ProxyDecision
{
    std::optional<HttpProxy> proxy;
    bool portInvalid = false; // the user is to be told "Please, check proxy port"
};

ProxyDecision DecideProxy(const ProxyFields &fields);

// Port text as the proxy takes it: leading blanks and a sign accepted,
// anything after the digits refused.
std::optional<int> ConvertPort(const QString &text);

inline constexpr char IcsUserAgent[] = "Mozilla/4.0 (compatible; ICS)";

// Cookies, redirects and the user agent shared by the search and link
// resolution clients, with the proxy already decided on the UI thread.
void ApplyCommonSetup(HttpClient &client, const std::optional<HttpProxy> &proxy);

inline constexpr char DownloadUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// How a download's client, and a preview's for the file, is set up: straight
// to the server (never through the proxy), following redirects, keeping
// cookies, with DownloadUserAgent.
void ApplyDownloadSetup(HttpClient &client);
