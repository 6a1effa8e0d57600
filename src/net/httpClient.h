#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QIODevice;

// Raised by every failed request: no connection, time-out, status 400 or
// above, a redirect that was not followed, a body held in memory that
// outgrows HttpClient::MaxBodyBytes, a cut transfer, a write error on the sink.
class HttpError : public std::runtime_error
{
public:
    // What went wrong, as far as the person in front of the window needs to
    // know; reason() puts it in plain words.
    enum class Kind
    {
        Other,
        HostNotFound,
        ProxyHostNotFound,
        ConnectionRefused,
        ProxyRefused,
        Unreachable,
        TimedOut,
        ProxyAuthentication,
        Status,
        TooLarge,
        WriteFailed,
        Cut,
        Cancelled,
        TooManyRedirects,
        RedirectRefused,
    };

    explicit HttpError(const std::string &message, long status = 0, Kind kind = Kind::Other)
        : std::runtime_error(message), m_status(status), m_kind(kind)
    {
    }
    long status() const { return m_status; }
    Kind kind() const { return m_kind; }
    // Short and in plain words, for a notice line or a terminal: "connection
    // refused", "HTTP 503", "proxy authentication failed", "timed out".
    QString reason() const;

private:
    long m_status;
    Kind m_kind;
};

// Proxy parameters of one client. An empty server means a direct connection.
struct HttpProxy
{
    QString server;
    int port = 0;
    QString username;
    QString password;
    bool basicAuthentication = false; // send Proxy-Authorization from the first request
};

// One HTTP client over one libcurl easy handle, used by one thread at a time.
// Only Disconnect() and Connected() may be called from another thread.
class HttpClient
{
public:
    // Largest body that get(url) and getBytes(url) hold in memory; a larger
    // one fails the request, refused from its announced length when it has
    // one, else cut off as soon as it grows past the limit.
    static constexpr std::int64_t MaxBodyBytes = 8 * 1024 * 1024;

    // Called once from main() (and by test fixtures) before any thread starts.
    static void globalInit();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    void setUserAgent(const QString &agent);
    // Replaces any earlier proxy choice, including useEnvironmentProxy().
    void setProxy(const HttpProxy &proxy);
    // Lets the http_proxy/https_proxy/no_proxy environment decide instead of
    // connecting directly (the default).
    void useEnvironmentProxy();
    // At most 15 hops, http and https only. A 3xx answer that ends the
    // request (redirects not followed, or no Location to follow) fails it,
    // so the page of a redirect is never taken for the resource.
    void setFollowRedirects(bool follow);
    // Where a followed redirect may lead; a redirect elsewhere fails the
    // request (HttpError::Kind::RedirectRefused). No scope lets a redirect
    // put user info into the address.
    enum class RedirectScope
    {
        AnyHost,  // the default: files are often served from other hosts
        SameSite, // the scheme, host and port of the address asked for
    };
    void setRedirectScope(RedirectScope scope);
    // In-memory store for this client's lifetime; off (the default) starts
    // every request with an empty store.
    void setCookiesEnabled(bool enabled);
    // Stall protection; defaults: 30 s to connect, abort below 1 byte/s for 60 s.
    void setConnectTimeout(int seconds);
    void setLowSpeedLimit(int bytesPerSecond, int seconds);
    // Whole-request limit in milliseconds; 0 means none (the default).
    void setTotalTimeout(int milliseconds);

    // Expected size of each response as it begins (-1 when unknown); a
    // redirect's next response announces anew. Runs on the thread of the GET.
    std::function<void(std::int64_t expected)> onWorkBegin;
    // Bytes of the current response received so far. Runs on the thread of the GET.
    std::function<void(std::int64_t count)> onWork;
    // Called often while a request runs, also while it connects or waits for
    // data, so a request made on the UI thread can keep the window alive.
    std::function<void()> onWait;

    // Every GET raises HttpError on failure. Blanks and bytes outside ASCII in
    // url are percent-encoded; everything else is sent as written.

    // The body decoded as text: charset from Content-Type, else the page's own
    // meta declaration, else Latin-1 byte for byte. At most MaxBodyBytes.
    QString get(const QString &url);
    // The raw body, at most MaxBodyBytes.
    QByteArray getBytes(const QString &url);
    // Streams the body into sink as it arrives, whatever its size.
    void get(const QString &url, QIODevice &sink);

    // Status code and final address of the last request.
    long lastStatus() const { return m_lastStatus; }
    QString lastUrl() const { return m_lastUrl; }

    // Thread-safe: whether a connection is established for a running request.
    bool Connected() const;
    // Thread-safe: makes a running request fail promptly by closing its
    // connection. Does nothing while no connection is established.
    void Disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    long m_lastStatus = 0;
    QString m_lastContentType;
    QString m_lastUrl;
};

// Decodes a response body the way get() does; exposed for tests and fuzzing.
QString decodeHttpBody(const QByteArray &body, const QByteArray &contentType);

// Where a request for an address would go, read by the same parser that the
// client hands the address to.
struct HttpAuthority
{
    QString host;             // lower case; an IPv6 literal in brackets, with its zone if any
    long port = 0;            // the scheme's default when the address names none
    bool hasUserInfo = false; // a user name, password or login options
};
// Nothing when the client would refuse the address.
std::optional<HttpAuthority> httpAuthority(const QString &url);
