/*
 * Resolves a track page to its file address with a fresh client that carries the window's proxy
 * setup.
 */
#include "download/resolveDownloadUrl.h"

#include "platform/HttpClient.h"
#include "settings/proxiedClient.h"

QString ResolveDownloadUrl(const QString &url, RingtoneFormat format)
{
    HttpClient client;
    SetUpProxiedClient(client);
    return LinkResolution::resolve(client, url, format);
}
