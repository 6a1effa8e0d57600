#pragma once

#include "rules/site/linkResolution.h"

#include <QString>

// The absolute address of a track's file in format, or empty text when the
// track page yields none. The page is fetched on the calling (UI) thread by a
// client with the common set-up and the proxy of the settings dialog; the
// main window keeps handling its events while the page arrives.
QString ResolveDownloadUrl(const QString &url, RingtoneFormat format);
