#pragma once

#include "testsite/requestLog.h"

#include <QString>

#include <memory>
#include <vector>

// A forward HTTP proxy on 127.0.0.1 for tests. It takes absolute-form
// requests ("GET http://127.0.0.1:PORT/path HTTP/1.1"), logs them with their
// headers (Proxy-Authorization among them), passes them on to their target
// and returns the answer. Targets other than 127.0.0.1 are refused with 403.
class TestProxy
{
public:
    TestProxy();
    ~TestProxy();
    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    QString server() const { return QStringLiteral("127.0.0.1"); }
    int port() const;

    std::vector<LoggedRequest> requests() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
