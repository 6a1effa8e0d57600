/*
 * Turns an HttpError into the short phrase that reason() promises. Each named kind has a fixed
 * wording, and Kind::Status shows the status code. Kind::Other falls back on the exception's own
 * message, with its first letter lowered.
 */
#include "net/httpClient.h"

QString HttpError::reason() const
{
    switch (m_kind) {
    case Kind::HostNotFound:
        return QStringLiteral("the server's name could not be found");
    case Kind::ProxyHostNotFound:
        return QStringLiteral("the proxy's name could not be found");
    case Kind::ConnectionRefused:
        return QStringLiteral("connection refused");
    case Kind::ProxyRefused:
        return QStringLiteral("the proxy refused the connection");
    case Kind::Unreachable:
        return QStringLiteral("the network is unreachable");
    case Kind::TimedOut:
        return QStringLiteral("timed out");
    case Kind::ProxyAuthentication:
        return QStringLiteral("proxy authentication failed");
    case Kind::Status:
        // The status code is put into the phrase, so status 503 reads "HTTP 503".
        return QStringLiteral("HTTP %1").arg(m_status);
    case Kind::TooLarge:
        return QStringLiteral("the answer was too large");
    case Kind::WriteFailed:
        return QStringLiteral("the data could not be written");
    case Kind::Cut:
        return QStringLiteral("the connection was cut");
    case Kind::Cancelled:
        return QStringLiteral("cancelled");
    case Kind::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case Kind::RedirectRefused:
        return QStringLiteral("redirected away from the site");
    // Other leaves the switch and falls back on the message the error was built with.
    case Kind::Other:
        break;
    }
    // libcurl's own words, first letter lowered to sit after a colon.
    QString text = QString::fromUtf8(what());
    // An empty message is returned as it is, since it has no first character to lower.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}
