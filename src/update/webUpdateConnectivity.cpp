/*
 * Decides whether the update check should try to reach a host at all, and allows one process-wide
 * override. hasConnectionTo calls the replacement check when one is set, and otherwise
 * systemHasConnectionTo. That function accepts loopback hosts outright; for any other host it asks
 * whether a non-loopback IPv4 or IPv6 interface is up and running.
 */
#include "update/webUpdateConnectivity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace UpdateConnectivity {

namespace {

// Holds the override in a function-local static. An empty std::function means no override, which
// is how hasConnectionTo decides which check to use.
Check &replacement()
{
    static Check check;
    return check;
}

// Accepts "localhost" in any letter case, any 127.x.x.x address and ::1, without resolving names.
// Brackets around an IPv6 host are removed first, so "[::1]" becomes "::1" and passes the IPv6
// test.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString address = host;
    if (address.startsWith(u'[') && address.endsWith(u']'))
        address = address.mid(1, address.size() - 2);
    const QByteArray text = address.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

struct InterfaceListDeleter
{
    void operator()(ifaddrs *list) const { freeifaddrs(list); }
};

bool anyInterfaceBesidesLoopback()
{
    ifaddrs *raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return true; // cannot tell: let the connection attempt decide
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    for (const ifaddrs *i = list.get(); i; i = i->ifa_next) {
        // An entry without an address, or one flagged loopback, never counts as a network.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const int family = i->ifa_addr->sa_family;
        if ((family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_UP) &&
            (i->ifa_flags & IFF_RUNNING))
            return true;
    }
    return false;
}

} // namespace

bool hasConnectionTo(const QString &host)
{
    if (replacement())
        return replacement()(host);
    return systemHasConnectionTo(host);
}

bool systemHasConnectionTo(const QString &host)
{
    return isLoopbackHost(host) || anyInterfaceBesidesLoopback();
}

void replaceCheck(Check check)
{
    replacement() = std::move(check);
}

} // namespace UpdateConnectivity
