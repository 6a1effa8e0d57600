#pragma once

#include <QString>

// root + tail, joined as text, when the result still addresses root's host
// and port and carries no user info; empty text otherwise. A tail has to
// start the path, the query or the fragment ("/", "?" or "#") or be empty:
// anything else after a root ("@other-host/", ":8080/", ".example.org/")
// would run into the host part. The joined address is then read by the
// HTTP client's own parser to make sure the request goes where root says.
QString joinOnRoot(const QString &root, const QString &tail);
