#pragma once

class HttpClient;

// The common set-up of a client whose requests may go through the proxy, on
// the UI thread: the proxy from the settings dialog's controls (set_proxy),
// work notifications to the main window's IdHTTPWork, then cookies, redirects
// and the user agent. The search worker, which must not read the dialog,
// takes a ProxyDecision made on the UI thread instead.
void SetUpProxiedClient(HttpClient &client);
