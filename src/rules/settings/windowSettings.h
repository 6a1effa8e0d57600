#pragma once

#include "net/clientSetup.h"

#include <QString>

// The settings the window keeps, read from the store the way the window reads
// them, for programs that have no window (belvox-cli).

// The proxy fields as the settings dialog loads them: switched on only when
// the stored "proxy" value is above 0, with the stored texts.
ProxyFields StoredProxyFields();

// The stored download folder when it is an existing folder, else the
// documents folder, as the main window's folder field starts.
QString StoredDownloadFolder();
