#pragma once

#include <QString>

// The query as it goes on the wire after "q=": spaces become "+", a typed
// "&" or "+" is escaped so it stays inside the query, and every character
// outside U+0021..U+0080 or among the unsafe ones is percent-encoded as UTF-8.
QString EncodeQuery(const QString &query);
