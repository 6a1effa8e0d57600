/*
 * Builds every site address from two roots that environment variables may replace, read anew on
 * each call.
 */
#include "rules/site/siteAddresses.h"

#include <QtGlobal>

namespace {

QString rootFromEnvironment(const char *variable, const QString &fallback)
{
    QString root = qEnvironmentVariable(variable);
    if (root.isEmpty())
        return fallback;
    // Trailing slashes go so appended paths start with one slash: a root ending in // becomes the
    // bare authority.
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

} // namespace

namespace SiteAddresses {

QString siteRoot()
{
    return rootFromEnvironment("BELVOX_SITE", QStringLiteral("http://audiko.net"));
}

QString updateSiteRoot()
{
    return rootFromEnvironment("BELVOX_UPDATE_SITE", QStringLiteral("http://www.belvox.net"));
}

} // namespace SiteAddresses

QString SearchUrl()
{
    return SiteAddresses::siteRoot() + QStringLiteral("/search?q=");
}
QString PageBaseUrl()
{
    return SiteAddresses::siteRoot();
}
QString SiteRoot()
{
    return SiteAddresses::siteRoot();
}
QString UpdateUrl()
{
    return SiteAddresses::updateSiteRoot() + QStringLiteral("/update/process.php?version=");
}
QString HomePageUrl()
{
    // Unlike the other addresses, this one ignores the environment.
    return QStringLiteral("http://www.belvox.net");
}
