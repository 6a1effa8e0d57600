#pragma once

#include <QString>

// Addresses of the ringtone site and of the product site. BELVOX_SITE and
// BELVOX_UPDATE_SITE (scheme, host and port, no trailing slash) replace the
// default roots, which is how tests and the demo point Belvox at a local site.
namespace SiteAddresses {

QString siteRoot();
QString updateSiteRoot();

} // namespace SiteAddresses

QString SearchUrl();   // site root + "/search?q="
QString PageBaseUrl(); // site root
QString SiteRoot();    // site root
QString UpdateUrl();   // product site + "/update/process.php?version="
QString HomePageUrl(); // the product's home page
