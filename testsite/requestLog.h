#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <mutex>
#include <vector>

namespace httplib {
struct Request;
}

// One request as a server received it.
struct LoggedRequest
{
    QByteArray method;
    QByteArray target; // path and query exactly as sent (absolute for a proxy)
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first value of a header, matched without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The target without its query.
    QByteArray path() const;

    static LoggedRequest from(const httplib::Request &request);
};

// Requests in the order they arrived; safe to use from any thread.
class RequestLog
{
public:
    void add(LoggedRequest request);
    std::vector<LoggedRequest> all() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_requests;
};
