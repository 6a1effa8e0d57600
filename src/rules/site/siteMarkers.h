/*
 * Fixed texts the scrapers search page source for; each one must match the site's HTML exactly.
 */
#pragma once

#include <QStringView>

// What the ringtone site's pages are recognised by. Matched case-sensitively.
namespace SiteMarkers {

// The apostrophe here is U+2019, so a page using the ASCII one would not match.
inline constexpr QStringView NoResults = u"We can\u2019t find";
// Written with &amp; entities because it is matched against raw HTML source.
inline constexpr QStringView NextPage = u"&amp;place=&amp;order=&amp;tag=&amp;page=";
inline constexpr QStringView DataPathOpener = u"data-path=\"";
inline constexpr QStringView PagePlaceholder = u"{page}";
inline constexpr QStringView AmpEntity = u"&amp;";
inline constexpr QStringView RowMarker = u"<td class=\"number\">";
inline constexpr QStringView LinkOpener = u"<a href=\"";
inline constexpr QStringView LinkEnd = u"</a>";
inline constexpr QStringView ArtistOpener = u"<span class=\"artist\">";
inline constexpr QStringView ArtistEnd = u"</span>";
inline constexpr QStringView DownloadLink = u"var mp3_url = '";

} // namespace SiteMarkers
