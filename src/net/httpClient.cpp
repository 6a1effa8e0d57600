/*
 * Runs blocking HTTP requests on one libcurl easy handle, which lives as long as the HttpClient
 * and keeps its settings across requests. perform resets the per-request state in Impl and runs
 * curl_easy_perform, and libcurl's callbacks fill that state. The header callback parses each
 * response and, when its headers end, decides whether to abort. The write callback feeds the body
 * to a sink under a size limit, and the socket callbacks track descriptors. Afterwards
 * throwOnFailure turns what the callbacks recorded, or libcurl's result code, into an HttpError.
 * Connected and Disconnect may run on other threads and share socketMutex, openSockets, running
 * and the atomics with the request thread.
 */
#include "net/httpClient.h"
#include "net/redirectTarget.h"

#include <QIODevice>

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <vector>

namespace {

// A connection must be made within 30 s. A transfer is dropped when it moves less than 1 byte per
// second for 60 s; setConnectTimeout and setLowSpeedLimit change these limits.
constexpr long DefaultConnectTimeoutSeconds = 30;
constexpr long DefaultLowSpeedBytesPerSecond = 1;
constexpr long DefaultLowSpeedSeconds = 60;
constexpr long MaxRedirects = 15;
// Larger reads mean fewer callbacks and sink writes on big files.
constexpr long ReceiveBufferBytes = 128 * 1024;

// These let unique_ptr free libcurl's handles and strings with the matching libcurl call.
struct CurlEasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

struct CurlUrlDeleter
{
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};

struct CurlTextDeleter
{
    void operator()(char *text) const { curl_free(text); }
};

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    // Header lines arrive from libcurl with their CRLF still attached.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

QByteArrayView trimmedValue(QByteArrayView value)
{
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return value;
}

// libcurl refuses addresses with blanks or raw bytes outside ASCII; escape
// just those and leave every other character exactly as the caller wrote it.
QByteArray wireUrl(const QString &url)
{
    // Example: "a b" becomes "a%20b", and "é", whose UTF-8 bytes are C3 A9, becomes "%C3%A9". DEL
    // (0x7F) is escaped too. An existing "%20" passes through untouched, so an address that is
    // already escaped is not escaped twice.
    const QByteArray utf8 = url.toUtf8();
    QByteArray result;
    result.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            result.append('%');
            result.append(hex[byte >> 4]);
            result.append(hex[byte & 0x0F]);
        } else {
            result.append(c);
        }
    }
    return result;
}

using BodySink = std::function<bool(const char *data, size_t size)>;

// Every limit check compares against this value before using the limit.
constexpr std::int64_t NoBodyLimit = -1;

bool isRedirectStatus(long status)
{
    // Any 3xx counts, 304 included.
    return status >= 300 && status < 400;
}

} // namespace

struct HttpClient::Impl
{
    explicit Impl(HttpClient &owner) : owner(owner) {}
    ~Impl()
    {
        // Cleaning up closes pooled sockets through our callback, which needs
        // the members below to be alive still.
        handle.reset();
    }

    // What the header callback learned about the response being received.
    struct Response
    {
        // Stays zero until a status line has been read.
        long status = 0;
        QByteArray reason;
        // -1 when the header is absent or unparsable.
        std::int64_t contentLength = -1;
        bool chunked = false;
        bool hasLocation = false;
        QByteArray location;
        // Set at the blank line that ends the headers; header lines after it are chunked trailers.
        bool headersComplete = false;
        // A 3xx with a Location that libcurl will follow; its body is thrown away.
        bool isRedirectHop = false;
        // Counts body bytes of this response already passed to the sink. Every new status line,
        // interim or redirect hop, starts again from zero.
        std::int64_t received = 0;
    };

    HttpClient &owner;
    std::unique_ptr<CURL, CurlEasyDeleter> handle;
    // libcurl writes its detailed message here during a transfer. perform empties it first, so an
    // old message is never appended to a new error.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Mirrors CURLOPT_FOLLOWLOCATION, so headersComplete knows whether libcurl will act on a 3xx.
    bool followRedirects = false;
    RedirectScope redirectScope = RedirectScope::AnyHost;
    bool cookiesEnabled = false;
    // Set by setProxy when the port is outside 1..65535; perform then fails before any connection
    // is made.
    bool proxyPortUnusable = false;
    // Lets kindOf tell a refusing proxy from a refusing server.
    bool proxyInUse = false;

    // Shared with Disconnect() and Connected() on other threads.
    std::mutex socketMutex;
    std::vector<curl_socket_t> openSockets; // guarded by socketMutex
    // True only while curl_easy_perform runs; Disconnect does nothing otherwise.
    bool running = false;                   // guarded by socketMutex
    // True from the moment a request goes out until the last tracked socket closes or perform
    // ends.
    std::atomic<bool> connected{false};
    // Set by Disconnect and seen by the write and progress callbacks; perform reads and clears it
    // afterwards.
    std::atomic<bool> disconnectRequested{false};

    // State of the request in progress.
    BodySink sink;
    std::int64_t bodyLimit = NoBodyLimit;
    Response response;
    // Nonzero when an error status, or a 3xx that will not be followed, stopped the transfer at
    // its headers.
    long failedStatus = 0;
    QByteArray failedReason;
    bool sinkFailed = false;
    bool bodyTooLarge = false;
    bool redirectRefused = false;
    QByteArray requestAddress; // as handed to libcurl
    // Exceptions must not unwind through libcurl's C frames. The callbacks park them here, and
    // throwOnFailure rethrows them.
    std::exception_ptr callbackError;

    CURL *curl() const { return handle.get(); }

    void perform(const QString &url, BodySink bodySink, std::int64_t limit = NoBodyLimit);
    void throwOnFailure(CURLcode result, bool disconnected) const;
    HttpError::Kind kindOf(CURLcode result) const;
    bool headersComplete();
    bool redirectAllowed() const;
    size_t onHeaderLine(QByteArrayView line);
    size_t onBody(const char *data, size_t size);

    static size_t headerCallback(char *buffer, size_t size, size_t count, void *userdata);
    static size_t writeCallback(char *data, size_t size, size_t count, void *userdata);
    static int progressCallback(void *clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t openSocketCallback(void *clientp, curlsocktype purpose,
                                            curl_sockaddr *address);
    static int closeSocketCallback(void *clientp, curl_socket_t socket);
    static int prerequestCallback(void *clientp, char *, char *, int, int);
};

size_t HttpClient::Impl::headerCallback(char *buffer, size_t size, size_t count, void *userdata)
{
    // Any return value other than the byte count, here 0, makes libcurl abort the transfer.
    auto *self = static_cast<Impl *>(userdata);
    const size_t length = size * count;
    try {
        return self->onHeaderLine(QByteArrayView(buffer, static_cast<qsizetype>(length)));
    } catch (...) {
        self->callbackError = std::current_exception();
        return 0;
    }
}

size_t HttpClient::Impl::onHeaderLine(QByteArrayView line)
{
    const size_t consumed = static_cast<size_t>(line.size());
    const QByteArrayView text = withoutLineEnd(line);
    // Example: "HTTP/1.1 301 Moved Permanently" gives status 301 and reason "Moved Permanently".
    // "HTTP/2 200" has no second blank, so the whole rest is the code and the reason stays empty.
    // Each status line, including an interim one or a redirect hop, starts a fresh Response.
    if (text.startsWith("HTTP/")) {
        response = Response{};
        const qsizetype codeStart = text.indexOf(' ');
        if (codeStart >= 0) {
            const QByteArrayView rest = text.sliced(codeStart + 1);
            const qsizetype codeEnd = rest.indexOf(' ');
            response.status = rest.first(codeEnd < 0 ? rest.size() : codeEnd).toLong();
            if (codeEnd >= 0)
                response.reason = trimmedValue(rest.sliced(codeEnd + 1)).toByteArray();
        }
        return consumed;
    }
    if (response.headersComplete)
        return consumed; // trailers of a chunked body
    if (text.isEmpty())
        return headersComplete() ? consumed : 0;
    const qsizetype colon = text.indexOf(':');
    // A line with no name before a colon is ignored.
    if (colon <= 0)
        return consumed;
    const QByteArrayView name = text.first(colon);
    const QByteArrayView value = trimmedValue(text.sliced(colon + 1));
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qlonglong length = value.toLongLong(&ok);
        response.contentLength = ok && length >= 0 ? length : -1;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        // Matched in lower case, so "Chunked" counts as well.
        response.chunked = value.toByteArray().toLower().contains("chunked");
    } else if (name.compare("Location", Qt::CaseInsensitive) == 0) {
        response.hasLocation = !value.isEmpty();
        response.location = value.toByteArray();
    }
    return consumed;
}

// Returns false to abort the transfer.
bool HttpClient::Impl::headersComplete()
{
    response.headersComplete = true;
    // headersComplete stays set here, but the real response's status line resets it.
    if (response.status < 200)
        return true; // an interim answer; the real one follows
    // A followed redirect is checked against the scope before anything else. A 3xx that will not
    // be followed is treated like an error status, for example a 302 without Location or any 3xx
    // with redirects off. The size check runs only for a response whose body will reach the sink.
    response.isRedirectHop =
        followRedirects && isRedirectStatus(response.status) && response.hasLocation;
    if (response.isRedirectHop && !redirectAllowed()) {
        redirectRefused = true;
        return false;
    }
    if (response.status >= 400 || (isRedirectStatus(response.status) && !response.isRedirectHop)) {
        // Ending here keeps the error page, or the page of a redirect that
        // leads nowhere, out of the caller's hands.
        failedStatus = response.status;
        failedReason = response.reason;
        return false;
    }
    // A chunked body or an unannounced length is checked block by block in onBody instead.
    if (!response.isRedirectHop && bodyLimit != NoBodyLimit && !response.chunked &&
        response.contentLength > bodyLimit) {
        bodyTooLarge = true;
        return false;
    }
    // Called for each response that passes these checks, redirect hops included. The argument is
    // -1 when the length is not known in advance.
    if (owner.onWorkBegin)
        owner.onWorkBegin(response.chunked ? -1 : response.contentLength);
    return true;
}

bool HttpClient::Impl::redirectAllowed() const
{
    // Resolved from the hop that answered, as libcurl is about to.
    const char *current = nullptr;
    // The Location is resolved against the hop that answered, not the first address. This way a
    // relative Location after one redirect leads where libcurl will go.
    curl_easy_getinfo(curl(), CURLINFO_EFFECTIVE_URL, &current);
    const std::optional<UrlSite> target =
        redirectSite(current ? QByteArray(current) : requestAddress, response.location);
    // A target that carries user info is refused in every scope.
    if (!target || target->hasUserInfo)
        return false;
    if (redirectScope == RedirectScope::AnyHost)
        return true;
    // SameSite compares each hop with the original request address, so every hop of a chain is
    // held to the first site.
    const std::optional<UrlSite> origin = siteOf(requestAddress);
    return origin && origin->sameOrigin(*target);
}

size_t HttpClient::Impl::writeCallback(char *data, size_t size, size_t count, void *userdata)
{
    auto *self = static_cast<Impl *>(userdata);
    try {
        return self->onBody(data, size * count);
    } catch (...) {
        self->callbackError = std::current_exception();
        // CURL_WRITEFUNC_ERROR makes libcurl stop with CURLE_WRITE_ERROR; the flags set in onBody
        // tell throwOnFailure the real cause.
        return CURL_WRITEFUNC_ERROR;
    }
}

size_t HttpClient::Impl::onBody(const char *data, size_t size)
{
    // Checked first, so a Disconnect stops the body at the next block instead of writing it.
    if (disconnectRequested.load(std::memory_order_acquire))
        return CURL_WRITEFUNC_ERROR;
    // Bodies of redirect hops and error responses are consumed and dropped, so the transfer can go
    // on.
    if (response.isRedirectHop || failedStatus != 0)
        return size;
    // Written as a subtraction so that received + size cannot overflow. Example: with limit 100,
    // received 90 and a block of 20, 20 > 10, so the request fails and the sink never sees those
    // 20 bytes.
    if (bodyLimit != NoBodyLimit &&
        static_cast<std::int64_t>(size) > bodyLimit - response.received) {
        bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (sink && !sink(data, size)) {
        sinkFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    response.received += static_cast<std::int64_t>(size);
    if (owner.onWork)
        owner.onWork(response.received);
    return size;
}

int HttpClient::Impl::progressCallback(void *clientp, curl_off_t, curl_off_t, curl_off_t,
                                       curl_off_t)
{
    auto *self = static_cast<Impl *>(clientp);
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. The flag is read again
    // after onWait, so a Disconnect made during onWait takes effect in this same call.
    if (self->disconnectRequested.load(std::memory_order_acquire))
        return 1;
    if (self->owner.onWait) {
        try {
            self->owner.onWait();
        } catch (...) {
            self->callbackError = std::current_exception();
            return 1;
        }
    }
    return self->disconnectRequested.load(std::memory_order_acquire) ? 1 : 0;
}

curl_socket_t HttpClient::Impl::openSocketCallback(void *clientp, curlsocktype,
                                                   curl_sockaddr *address)
{
    auto *self = static_cast<Impl *>(clientp);
    // SOCK_CLOEXEC keeps the socket from leaking into child processes.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    try {
        // A socket that Disconnect cannot see could not be cut, so a socket that can't be recorded
        // is closed and refused.
        const std::lock_guard lock(self->socketMutex);
        self->openSockets.push_back(fd);
    } catch (...) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int HttpClient::Impl::closeSocketCallback(void *clientp, curl_socket_t socket)
{
    auto *self = static_cast<Impl *>(clientp);
    {
        // Forget the descriptor before closing it so Disconnect() can never
        // shut down a number the system has handed out again.
        const std::lock_guard lock(self->socketMutex);
        std::erase(self->openSockets, socket);
        // connected falls only when the last tracked socket goes.
        if (self->openSockets.empty())
            self->connected.store(false, std::memory_order_release);
    }
    return ::close(socket);
}

int HttpClient::Impl::prerequestCallback(void *clientp, char *, char *, int, int)
{
    auto *self = static_cast<Impl *>(clientp);
    const std::lock_guard lock(self->socketMutex);
    // Marks the client connected just before each request goes out, redirect hops included, but
    // only while perform runs.
    if (self->running)
        self->connected.store(true, std::memory_order_release);
    return CURL_PREREQFUNC_OK;
}

void HttpClient::Impl::perform(const QString &url, BodySink bodySink, std::int64_t limit)
{
    // The last status, content type and address are still set, so a caller reading them sees this
    // request.
    if (proxyPortUnusable) {
        // libcurl would take port 0 as "its default"; no server answers on 0.
        owner.m_lastStatus = 0;
        owner.m_lastContentType.clear();
        owner.m_lastUrl = url;
        throw HttpError("Couldn't connect to the proxy: no usable port", 0,
                        HttpError::Kind::ProxyRefused);
    }
    const QByteArray address = wireUrl(url);
    sink = std::move(bodySink);
    bodyLimit = limit;
    response = Response{};
    failedStatus = 0;
    failedReason.clear();
    sinkFailed = false;
    bodyTooLarge = false;
    redirectRefused = false;
    requestAddress = address;
    callbackError = nullptr;
    errorBuffer[0] = '\0';
    // With cookies off, the jar is emptied before every request, so cookies from the last response
    // are not sent back.
    if (!cookiesEnabled)
        curl_easy_setopt(curl(), CURLOPT_COOKIELIST, "ALL");
    curl_easy_setopt(curl(), CURLOPT_URL, address.constData());

    {
        // Done under the mutex so Disconnect sees running and the cleared flags together. Clearing
        // disconnectRequested keeps a late Disconnect of the previous request from cutting this
        // one.
        const std::lock_guard lock(socketMutex);
        running = true;
        connected.store(false, std::memory_order_release);
        disconnectRequested.store(false, std::memory_order_release);
    }
    const CURLcode result = curl_easy_perform(curl());
    bool disconnected = false;
    {
        const std::lock_guard lock(socketMutex);
        running = false;
        connected.store(false, std::memory_order_release);
        // exchange reads and clears the flag in one step, so the next request starts clean.
        disconnected = disconnectRequested.exchange(false, std::memory_order_acq_rel);
    }
    // Drops the sink, which holds references to the caller's buffer or device, before returning.
    sink = nullptr;

    long status = 0;
    curl_easy_getinfo(curl(), CURLINFO_RESPONSE_CODE, &status);
    // failedStatus wins because it holds the status that stopped the transfer. When libcurl
    // reports no code, the status line parsed by the header callback is used.
    owner.m_lastStatus =
        failedStatus != 0 ? failedStatus : (status != 0 ? status : response.status);
    const char *contentType = nullptr;
    curl_easy_getinfo(curl(), CURLINFO_CONTENT_TYPE, &contentType);
    owner.m_lastContentType = contentType ? QString::fromLatin1(contentType) : QString();
    const char *effectiveUrl = nullptr;
    curl_easy_getinfo(curl(), CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    owner.m_lastUrl = effectiveUrl ? QString::fromUtf8(effectiveUrl) : url;

    throwOnFailure(result, disconnected);
}

void HttpClient::Impl::throwOnFailure(CURLcode result, bool disconnected) const
{
    using Kind = HttpError::Kind;
    // The order decides which cause is reported. A callback abort makes libcurl return a generic
    // code such as CURLE_WRITE_ERROR, so the recorded flags are tested first. Example: a 404
    // aborted in headersComplete throws "HTTP 404 (Not Found)" of Kind::Status, not a write error.
    if (callbackError)
        std::rethrow_exception(callbackError);
    if (failedStatus != 0) {
        std::string message = "HTTP " + std::to_string(failedStatus);
        if (!failedReason.isEmpty())
            message += " (" + failedReason.toStdString() + ")";
        throw HttpError(message, failedStatus,
                        failedStatus == 407 ? Kind::ProxyAuthentication : Kind::Status);
    }
    if (redirectRefused)
        throw HttpError("HTTP " + std::to_string(response.status) + " to " +
                            response.location.left(200).toStdString() + " was refused",
                        response.status, Kind::RedirectRefused);
    if (sinkFailed)
        throw HttpError("The received data could not be written", owner.m_lastStatus,
                        Kind::WriteFailed);
    if (bodyTooLarge)
        throw HttpError("The response is larger than " + std::to_string(bodyLimit) + " bytes",
                        owner.m_lastStatus, Kind::TooLarge);
    // When the cut lands after a body of known length has arrived whole, libcurl returns CURLE_OK
    // and the request counts as done.
    if (disconnected) {
        // A body that only ends when the connection closes looks complete
        // after a shutdown, so a cut never counts as success for it.
        const bool lengthKnown = response.chunked || response.contentLength >= 0;
        if (result != CURLE_OK || !lengthKnown)
            throw HttpError("The connection was closed by Disconnect", owner.m_lastStatus,
                            Kind::Cut);
    }
    if (result != CURLE_OK) {
        std::string message = curl_easy_strerror(result);
        if (errorBuffer[0] != '\0')
            message += std::string(": ") + errorBuffer;
        throw HttpError(message, owner.m_lastStatus, kindOf(result));
    }
    // A hop whose Location libcurl did not take after all.
    if (isRedirectStatus(response.status))
        throw HttpError("HTTP " + std::to_string(response.status) + " was not followed",
                        response.status, Kind::Status);
}

HttpError::Kind HttpClient::Impl::kindOf(CURLcode result) const
{
    using Kind = HttpError::Kind;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Kind::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Kind::ProxyHostNotFound;
    // An unreachable network or host is reported as such, whether or not a proxy is in use.
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(curl(), CURLINFO_OS_ERRNO, &osError);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return Kind::Unreachable;
        return proxyInUse ? Kind::ProxyRefused : Kind::ConnectionRefused;
    }
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::TimedOut;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return Kind::Cut;
    case CURLE_TOO_MANY_REDIRECTS:
        return Kind::TooManyRedirects;
    case CURLE_WRITE_ERROR:
        return Kind::WriteFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return Kind::Cancelled;
    default:
        return Kind::Other;
    }
}

void HttpClient::globalInit()
{
    // call_once runs the initialisation once for all clients and threads; if it throws, the next
    // call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

HttpClient::HttpClient() : d(std::make_unique<Impl>(*this))
{
    globalInit();
    // Impl exists before the handle, so the callback data set below is valid from the first
    // transfer on.
    d->handle.reset(curl_easy_init());
    if (!d->handle)
        throw std::runtime_error("libcurl could not create a transfer handle");
    CURL *curl = d->curl();
    Impl *impl = d.get();
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which a multithreaded program
    // needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Only http and https are allowed, for the first request and for every redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    // Stays off until setFollowRedirects turns it on.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy string makes libcurl connect directly and ignore the proxy environment
    // variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps the proxy's CONNECT reply away from the header callback, which would otherwise take
    // its status line for the server's.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, DefaultConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, DefaultLowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, DefaultLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, impl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, impl);
    // The progress callback is only called with this off, and Disconnect and onWait depend on it
    // to act while a server is silent.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, impl);
    // Every socket goes through these callbacks, so Disconnect can reach it.
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Impl::openSocketCallback);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, impl);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Impl::closeSocketCallback);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, impl);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Impl::prerequestCallback);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, impl);
}

HttpClient::~HttpClient() = default;

void HttpClient::setUserAgent(const QString &agent)
{
    // libcurl copies string options, so the temporary UTF-8 buffer may go once the call returns.
    curl_easy_setopt(d->curl(), CURLOPT_USERAGENT, agent.toUtf8().constData());
}

void HttpClient::setProxy(const HttpProxy &proxy)
{
    CURL *curl = d->curl();
    // Every proxy option is reset first, so nothing of an earlier proxy outlives this call.
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, 0L);
    d->proxyPortUnusable = false;
    d->proxyInUse = !proxy.server.isEmpty();
    if (proxy.server.isEmpty()) {
        // Direct, and proxy credentials never reach the origin server.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.server.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // Any other port, 0 included, marks the proxy unusable, and perform then refuses to run.
    if (proxy.port > 0 && proxy.port <= 65535)
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
    else
        d->proxyPortUnusable = true;
    if (proxy.basicAuthentication) {
        // Basic alone makes libcurl send the credentials with the first
        // request; separate name and password keep a ':' in either intact.
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.username.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    } else if (!proxy.username.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.username.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    }
}

void HttpClient::useEnvironmentProxy()
{
    setProxy(HttpProxy{});
    // A null proxy restores libcurl's default of reading the proxy environment variables.
    curl_easy_setopt(d->curl(), CURLOPT_PROXY, nullptr);
}

void HttpClient::setRedirectScope(RedirectScope scope)
{
    d->redirectScope = scope;
}

void HttpClient::setFollowRedirects(bool follow)
{
    d->followRedirects = follow;
    // followRedirects is kept in step with the option, because headersComplete decides on each 3xx
    // by it.
    curl_easy_setopt(d->curl(), CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
}

void HttpClient::setCookiesEnabled(bool enabled)
{
    d->cookiesEnabled = enabled;
    // An empty cookie file name turns libcurl's cookie engine on without reading a file.
    if (enabled)
        curl_easy_setopt(d->curl(), CURLOPT_COOKIEFILE, "");
    else
        curl_easy_setopt(d->curl(), CURLOPT_COOKIELIST, "ALL");
}

void HttpClient::setConnectTimeout(int seconds)
{
    // A negative value becomes 0, which libcurl takes as its built-in default.
    curl_easy_setopt(d->curl(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(seconds, 0)));
}

void HttpClient::setLowSpeedLimit(int bytesPerSecond, int seconds)
{
    curl_easy_setopt(d->curl(), CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(bytesPerSecond));
    curl_easy_setopt(d->curl(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(seconds, 0)));
}

void HttpClient::setTotalTimeout(int milliseconds)
{
    // 0 means no overall time limit.
    curl_easy_setopt(d->curl(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(milliseconds, 0)));
}

QString HttpClient::get(const QString &url)
{
    // The content type is known only once the body has been received.
    const QByteArray body = getBytes(url);
    // decodeHttpBody uses the Content-Type of the final response.
    return decodeHttpBody(body, m_lastContentType.toLatin1());
}

QByteArray HttpClient::getBytes(const QString &url)
{
    // MaxBodyBytes caps the body. The reserve happens only for the first block, and only for an
    // announced length within that cap.
    QByteArray body;
    const Impl *impl = d.get();
    d->perform(
        url,
        [&body, impl](const char *data, size_t size) {
            // One allocation of the announced size instead of a chain of
            // doublings.
            const Impl::Response &response = impl->response;
            if (body.isEmpty() && !response.chunked && response.contentLength > 0 &&
                response.contentLength <= MaxBodyBytes)
                body.reserve(static_cast<qsizetype>(response.contentLength));
            body.append(data, static_cast<qsizetype>(size));
            return true;
        },
        MaxBodyBytes);
    return body;
}

void HttpClient::get(const QString &url, QIODevice &sink)
{
    // No body limit applies when downloading into a device.
    d->perform(url, [&sink](const char *data, size_t size) {
        // A short write is no error by itself: the next one tells, with the
        // device's own reason (a full disk, a size limit).
        auto left = static_cast<qint64>(size);
        while (left > 0) {
            const qint64 written = sink.write(data, left);
            if (written <= 0)
                return false;
            data += written;
            left -= written;
        }
        return true;
    });
}

bool HttpClient::Connected() const
{
    // Readable from any thread; true from the moment a request goes out until its sockets close or
    // perform ends.
    return d->connected.load(std::memory_order_acquire);
}

void HttpClient::Disconnect()
{
    // The lock keeps openSockets stable and orders this call against perform starting or ending a
    // request. Nothing is flagged until the request has connected.
    const std::lock_guard lock(d->socketMutex);
    if (!d->running || !d->connected.load(std::memory_order_acquire))
        return;
    // shutdown is used rather than close, because libcurl still owns the descriptors and closes
    // them through closeSocketCallback.
    d->disconnectRequested.store(true, std::memory_order_release);
    // Wakes a transfer that is waiting on a silent server at once.
    for (const curl_socket_t socket : d->openSockets)
        ::shutdown(socket, SHUT_RDWR);
}

std::optional<HttpAuthority> httpAuthority(const QString &url)
{
    // Reads the host, port and user info of an address the way libcurl will see it.
    const std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
    if (!parsed)
        return std::nullopt;
    // The flags libcurl itself parses CURLOPT_URL with.
    const QByteArray address = wireUrl(url);
    if (curl_url_set(parsed.get(), CURLUPART_URL, address.constData(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;

    // Sets present for the part asked for and frees libcurl's string.
    const auto part = [&parsed](CURLUPart what, unsigned flags,
                                bool &present) -> std::optional<QByteArray> {
        char *raw = nullptr;
        const CURLUcode code = curl_url_get(parsed.get(), what, &raw, flags);
        const std::unique_ptr<char, CurlTextDeleter> text(raw);
        present = code == CURLUE_OK;
        if (code == CURLUE_OK)
            return QByteArray(text.get());
        return std::nullopt;
    };
    bool present = false;
    HttpAuthority authority;
    const auto host = part(CURLUPART_HOST, 0, present);
    if (!host || host->isEmpty())
        return std::nullopt;
    authority.host = QString::fromUtf8(*host).toLower();
    if (const auto zone = part(CURLUPART_ZONEID, 0, present))
        authority.host += u'%' + QString::fromUtf8(*zone);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT, present);
    bool portOk = false;
    authority.port = port ? port->toLong(&portOk) : 0;
    // A port that is missing, with no default for the scheme, makes the address unusable.
    if (!portOk)
        return std::nullopt;
    // A user name, a password or login options each count as user info.
    for (const CURLUPart login : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        part(login, 0, present);
        authority.hasUserInfo = authority.hasUserInfo || present;
    }
    return authority;
}
