/*
 * Sets up an HTTP client for a proxied request: the form's proxy and work callback if the main
 * form exists, then the common setup.
 */
#include "settings/proxiedClient.h"

#include "app/mainUnit.h"
#include "platform/HttpClient.h"
#include "settings/clientSetup.h"

#include <QPointer>

void SetUpProxiedClient(HttpClient &client)
{
    if (_mainForm) {
        _mainForm->set_proxy(client);
        // QPointer turns null once the form is destroyed, so a late report reaches nothing.
        client.onWork = [mainForm = QPointer<T_mainForm>(_mainForm)](std::int64_t) {
            if (mainForm)
                mainForm->IdHTTPWork();
        };
    }
    ApplyCommonSetup(client, std::nullopt);
}
