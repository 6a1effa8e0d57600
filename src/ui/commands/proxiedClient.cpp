#include "ui/commands/proxiedClient.h"

#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "ui/forms/mainUnit.h"

#include <QPointer>

void SetUpProxiedClient(HttpClient &client)
{
    if (_mainForm) {
        _mainForm->set_proxy(client);
        const QPointer<T_mainForm> mainForm(_mainForm);
        client.onWork = [mainForm](std::int64_t) {
            if (mainForm)
                mainForm->IdHTTPWork();
        };
        // Also while connecting or waiting for a silent server, so the
        // window never freezes behind a request made on the UI thread.
        client.onWait = [mainForm] {
            if (mainForm)
                mainForm->IdHTTPWork();
        };
    }
    ApplyCommonSetup(client, std::nullopt);
}
