/*
 * Runs a forward proxy on a LoopbackServer. A pre-routing handler logs each request and then lets
 * routing continue, and one catch-all GET route does the forwarding. loopbackTarget parses the
 * absolute target into a port and a path, and any target it rejects gets 403. Headers are copied
 * both ways except those isHopByHop names. Each forward uses a fresh client that does no URL
 * encoding, redirect following, decompression or keep-alive, so the target's status and body come
 * back unchanged.
 */
#include "testsite/testProxy.h"

#include "testsite/loopbackServer.h"

#include <httplib.h>

#include <array>
#include <optional>

namespace {

struct ForwardTarget
{
    int port = 0;
    std::string pathAndQuery;
};

// Only http://127.0.0.1[:port]/... is ever forwarded.
std::optional<ForwardTarget> loopbackTarget(const std::string &target)
{
    const std::string prefix = "http://127.0.0.1";
    if (target.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::size_t pos = prefix.size();
    // Without a port, the target goes to port 80 and path "/".
    ForwardTarget forward{80, "/"};
    if (pos < target.size() && target[pos] == ':') {
        const std::size_t portEnd = target.find('/', pos + 1);
        const QByteArray digits = QByteArray::fromStdString(target.substr(
            pos + 1, portEnd == std::string::npos ? std::string::npos : portEnd - pos - 1));
        bool ok = false;
        forward.port = digits.toInt(&ok);
        // Non-numeric text, 0 or anything above 65535 rejects the target.
        if (!ok || forward.port <= 0 || forward.port > 65535)
            return std::nullopt;
        pos = portEnd;
    }
    if (pos == std::string::npos || pos >= target.size())
        return forward;
    if (target[pos] != '/')
        return std::nullopt; // another host that merely starts like ours
    forward.pathAndQuery = target.substr(pos);
    return forward;
}

// Besides the hop-by-hop headers, the list drops Host, Content-Length and Content-Type, which the
// client and set_content supply again. It also drops the REMOTE_ and LOCAL_ entries that httplib
// adds to incoming requests.
bool isHopByHop(const std::string &name)
{
    static const std::array names{"Connection",
                                  "Keep-Alive",
                                  "Proxy-Authorization",
                                  "Proxy-Connection",
                                  "Transfer-Encoding",
                                  "Content-Length",
                                  "Host",
                                  "REMOTE_ADDR",
                                  "REMOTE_PORT",
                                  "LOCAL_ADDR",
                                  "LOCAL_PORT",
                                  "Content-Type"};
    for (const char *hopName : names) {
        // Header names are compared case-insensitively.
        if (QByteArrayView(name.data(), static_cast<qsizetype>(name.size()))
                .compare(QByteArrayView(hopName), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

struct TestProxy::Impl
{
    LoopbackServer loopback;
    RequestLog log;
};

TestProxy::TestProxy() : d(std::make_unique<Impl>())
{
    httplib::Server &server = d->loopback.server();
    // Logging happens before routing, so refused and failed forwards are recorded too, with
    // Proxy-Authorization intact.
    server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        d->log.add(LoggedRequest::from(request));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The ".*" pattern catches every GET target. Other methods have no route.
    server.Get(".*", [](const httplib::Request &request, httplib::Response &response) {
        const auto target = loopbackTarget(request.target);
        if (!target) {
            response.status = 403;
            response.set_content("This proxy only reaches 127.0.0.1.\n", "text/plain");
            return;
        }
        httplib::Headers headers;
        for (const auto &[name, value] : request.headers) {
            if (!isHopByHop(name))
                headers.emplace(name, value);
        }
        httplib::Client client("127.0.0.1", target->port);
        // The path goes out byte for byte, a 3xx answer is passed back rather than followed, and
        // compressed bodies stay compressed.
        client.set_url_encode(false);
        client.set_follow_location(false);
        client.set_decompress(false);
        client.set_keep_alive(false);
        const httplib::Result answer = client.Get(target->pathAndQuery, headers);
        // If the target gives no answer, for example a refused connection, the proxy answers 502.
        if (!answer) {
            response.status = 502;
            response.set_content("The target did not answer.\n", "text/plain");
            return;
        }
        response.status = answer->status;
        for (const auto &[name, value] : answer->headers) {
            if (!isHopByHop(name))
                response.set_header(name, value);
        }
        // Content-Type was filtered out of the copied headers, so it is restored here from the
        // target's answer together with the body.
        response.set_content(answer->body, answer->get_header_value("Content-Type"));
    });
    // The server starts only after both handlers are in place.
    d->loopback.start();
}

TestProxy::~TestProxy() = default;

int TestProxy::port() const
{
    return d->loopback.port();
}

std::vector<LoggedRequest> TestProxy::requests() const
{
    return d->log.all();
}

void TestProxy::clearRequests()
{
    d->log.clear();
}
