#include "ui/commands/resolveDownloadUrl.h"

#include "net/httpClient.h"
#include "ui/commands/proxiedClient.h"

QString ResolveDownloadUrl(const QString &url, RingtoneFormat format)
{
    HttpClient client;
    SetUpProxiedClient(client);
    return LinkResolution::resolve(client, url, format);
}
