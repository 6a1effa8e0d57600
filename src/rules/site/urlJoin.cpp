/*
 * Appends a track path to a site root and keeps the result only if it still points at the root's
 * host and port.
 */
#include "rules/site/urlJoin.h"

#include "net/httpClient.h"

namespace {

bool startsPathQueryOrFragment(const QString &tail)
{
    if (tail.isEmpty())
        return true;
    const QChar first = tail.front();
    return first == u'/' || first == u'?' || first == u'#';
}

} // namespace

QString joinOnRoot(const QString &root, const QString &tail)
{
    if (!startsPathQueryOrFragment(tail))
        return {};
    QString joined = root + tail;
    const auto rootAuthority = httpAuthority(root);
    const auto joinedAuthority = httpAuthority(joined);
    if (!rootAuthority || !joinedAuthority || joinedAuthority->hasUserInfo ||
        joinedAuthority->host != rootAuthority->host ||
        joinedAuthority->port != rootAuthority->port)
        return {};
    return joined;
}
