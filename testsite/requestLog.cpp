/*
 * Copies what an httplib request carried into a Qt-typed record that tests can inspect later, and
 * keeps the records in a mutex-guarded list. A server hands each request to LoggedRequest::from
 * and then to RequestLog::add. A reader takes a copy through all(), so its checks never hold the
 * lock.
 */
#include "testsite/requestLog.h"

#include <httplib.h>

#include <algorithm>

namespace {
// httplib files the peer's and its own address among the headers.
bool isServerNote(const std::string &name)
{
    // These entries are skipped so that only headers the client actually sent are logged.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}
} // namespace

QByteArray LoggedRequest::header(QByteArrayView name) const
{
    // The headers are kept in arrival order and the first match wins, so a repeated header yields
    // only its first value.
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LoggedRequest::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto &entry) {
        return QByteArrayView(entry.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

QByteArray LoggedRequest::path() const
{
    // A target of "/a?b=1" gives "/a", and a target without '?' is returned whole.
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.first(query);
}

LoggedRequest LoggedRequest::from(const httplib::Request &request)
{
    LoggedRequest logged;
    logged.method = QByteArray::fromStdString(request.method);
    logged.target = QByteArray::fromStdString(request.target);
    logged.version = QByteArray::fromStdString(request.version);
    for (const auto &[name, value] : request.headers) {
        if (!isServerNote(name))
            logged.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    }
    return logged;
}

void RequestLog::add(LoggedRequest request)
{
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::all() const
{
    const std::lock_guard lock(m_mutex);
    // The list is copied while the lock is held, so callers may keep the result as long as they
    // need.
    return m_requests;
}

void RequestLog::clear()
{
    const std::lock_guard lock(m_mutex);
    m_requests.clear();
}
