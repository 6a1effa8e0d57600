/*
 * Runs a local HTTP server on a background thread that stands in for the update site and records
 * what the client sends. Token requests decode and log the version, then get the configured reply
 * or are held open until destruction. File requests are looked up by name in a shared map. The
 * test methods and the server threads meet only under the one mutex, so configuration may change
 * while requests are in flight.
 */
#include "testsite/updateEndpoint.h"

#include "rules/settings/updateTokenKey.h"

#include <QCryptographicHash>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Percent-escapes undone, nothing else (a '+' stays a '+').
QByteArray percentDecoded(const std::string &text)
{
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text));
}

QByteArray versionParameter(const std::string &target)
{
    // Only the first "version=" after the '?' counts, and its value ends at the next '&' or at the
    // end of the target.
    const std::string key = "version=";
    const auto query = target.find('?');
    if (query == std::string::npos)
        return {};
    auto start = target.find(key, query);
    if (start == std::string::npos)
        return {};
    start += key.size();
    const auto end = target.find('&', start);
    // When no '&' follows, npos is passed as the length, which takes the rest of the string.
    return percentDecoded(target.substr(start, end == std::string::npos ? end : end - start));
}

} // namespace

QString decodeUpdateToken(const QString &token)
{
    QByteArray base64 = token.toLatin1();
    base64.replace("\r", "").replace("\n", "");
    // Maps the URL-safe alphabet onto standard Base64 so one decoder handles both.
    base64.replace('-', '+').replace('_', '/');
    // Restores stripped padding, e.g. a 6-character token becomes 8 characters ending in "==".
    while (base64.size() % 4 != 0)
        base64.append('=');
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QString plain;
    for (qsizetype i = 0; i < decoded.decoded.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(decoded.decoded[i]);
        // Each byte is XORed with the key byte for its 1-based position and widened to a QChar, so
        // every character stays below 256.
        plain.append(QChar(static_cast<char16_t>(byte ^ UpdateTokenKey::keyByte(i + 1))));
    }
    return plain;
}

struct UpdateEndpoint::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    bool silent = false;
    QByteArray reply;
    std::map<QString, QByteArray> files;
    QStringList versions;
    int fileRequests = 0;

    void answerToken(const httplib::Request &request, httplib::Response &response)
    {
        std::unique_lock lock(mutex);
        // The version is logged before the silent check, so held requests are counted too; an
        // undecodable token logs a null string.
        versions << decodeUpdateToken(QString::fromLatin1(versionParameter(request.target)));
        if (silent) {
            // The wait releases the mutex, so other handlers and the test methods keep working
            // while this request hangs.
            stopping.wait(lock, [this] { return stopped; });
            response.status = 503;
            return;
        }
        response.set_content(reply.toStdString(), "text/plain");
    }

    void answerFile(const httplib::Request &request, httplib::Response &response)
    {
        const std::lock_guard lock(mutex);
        ++fileRequests;
        // Group 1 of the route's regex is the final path segment, used as the map key.
        const auto file = files.find(QString::fromStdString(request.matches[1].str()));
        if (file == files.end()) {
            response.status = 404;
            return;
        }
        response.set_content(file->second.toStdString(), "application/octet-stream");
    }
};

UpdateEndpoint::UpdateEndpoint() : d(std::make_unique<Impl>())
{
    d->server.Get("/update/process.php",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      d->answerToken(request, response);
                  });
    d->server.Get(R"(/update/files/([^/]+))",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      d->answerFile(request, response);
                  });
    // Binds to an OS-chosen free port on loopback only; a non-positive result means binding
    // failed.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("the update endpoint cannot listen on 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Returns only once the server accepts connections, so requests sent right after construction
    // are not refused.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UpdateEndpoint::~UpdateEndpoint()
{
    {
        const std::lock_guard lock(d->mutex);
        // Setting the flag under the lock before notifying lets held token handlers finish with
        // 503; without it they would wait forever.
        d->stopped = true;
    }
    d->stopping.notify_all();
    d->server.stop();
    d->thread.join();
}

QString UpdateEndpoint::root() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QString UpdateEndpoint::fileUrl(const QString &name) const
{
    return root() + QStringLiteral("/update/files/") + name;
}

void UpdateEndpoint::answerWith(const QByteArray &reply)
{
    const std::lock_guard lock(d->mutex);
    // Clears any earlier neverAnswer so new token requests get this reply.
    d->silent = false;
    d->reply = reply;
}

void UpdateEndpoint::neverAnswer()
{
    const std::lock_guard lock(d->mutex);
    d->silent = true;
}

void UpdateEndpoint::serveFile(const QString &name, const QByteArray &data)
{
    const std::lock_guard lock(d->mutex);
    d->files[name] = data;
}

void UpdateEndpoint::removeFile(const QString &name)
{
    const std::lock_guard lock(d->mutex);
    d->files.erase(name);
}

QByteArray UpdateEndpoint::publish(const UpdateRelease &release)
{
    // The control file is a version header, then key=value lines in fixed order.
    QByteArray text = "BELVOX-UPDATE 1\n";
    text += "version=" + release.version.toUtf8() + '\n';
    text += "date=" + release.date.toUtf8() + '\n';
    text += "time=" + release.time.toUtf8() + '\n';
    text += "message=" + release.message.toUtf8() + '\n';
    text += "param=" + release.param.toUtf8() + '\n';
    for (const ReleaseFile &file : release.files) {
        serveFile(file.name, file.data);
        // Each file line is: name, byte count, lowercase hex SHA-256, download URL.
        text += "file=" + file.name.toUtf8() + ' ' + QByteArray::number(file.data.size()) + ' ' +
                QCryptographicHash::hash(file.data, QCryptographicHash::Sha256).toHex() + ' ' +
                fileUrl(file.name).toUtf8() + '\n';
    }
    return text;
}

QStringList UpdateEndpoint::receivedVersions() const
{
    const std::lock_guard lock(d->mutex);
    return d->versions;
}

int UpdateEndpoint::fileRequests() const
{
    const std::lock_guard lock(d->mutex);
    return d->fileRequests;
}
