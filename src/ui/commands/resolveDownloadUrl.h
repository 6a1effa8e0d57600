#pragma once

#include "rules/site/linkResolution.h"

#include <QString>

#include <functional>

class TrackLookup;

// The absolute address of a track's file in format, or why there is none.
// The page is fetched on a worker thread by a client with the common set-up
// and the proxy of the settings dialog (a port that does not convert is told
// in a box first). The calling (UI) thread waits in a nested event loop
// meanwhile, so the window handles its events, input included, as if
// nothing were running. started is handed the lookup as soon as it runs,
// so that it can be cancelled until the outcome is known; a cancelled
// lookup gives an empty address. resolved is called with the outcome as
// soon as it is known, from whatever event loop runs at that moment: a call
// made inside this one's wait may return later than the lookup ends.
LinkResolution::Resolution ResolveDownloadUrl(
    const QString &url, RingtoneFormat format,
    const std::function<void(TrackLookup &)> &started = nullptr,
    const std::function<void(const LinkResolution::Resolution &)> &resolved = nullptr);
