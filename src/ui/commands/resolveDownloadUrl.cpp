#include "ui/commands/resolveDownloadUrl.h"

#include "ui/forms/mainUnit.h"
#include "workers/trackLookup.h"

#include <QEventLoop>

#include <utility>

LinkResolution::Resolution
ResolveDownloadUrl(const QString &url, RingtoneFormat format,
                   const std::function<void(TrackLookup &)> &started,
                   const std::function<void(const LinkResolution::Resolution &)> &resolved)
{
    TrackLookupRequest request{url, format, std::nullopt};
    if (_mainForm)
        request.proxy = _mainForm->proxy_in_effect();

    QEventLoop wait;
    TrackLookup lookup(std::move(request), &wait);
    bool handled = false;
    const auto handle = [&] {
        if (std::exchange(handled, true))
            return;
        if (resolved)
            resolved(lookup.outcome());
    };
    lookup.onDone = [&] {
        handle();
        wait.quit();
    };
    lookup.start();
    if (started)
        started(lookup);
    // Each pass ends with the lookup's own report; an application that quits
    // meanwhile ends every loop, and the lookup is then waited for again.
    while (!lookup.done())
        wait.exec();
    handle();
    return lookup.outcome();
}
