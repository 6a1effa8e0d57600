#include "testsite/loopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t RequestsPerConnection = 10000;
// An idle kept-alive connection holds its worker, and shutting down waits for
// it, for this long.
constexpr time_t KeepAliveSeconds = 1;

// httplib writes without MSG_NOSIGNAL, so a client that hangs up mid-body
// would otherwise end the whole process.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

LoopbackServer::LoopbackServer(int port, int workers)
    : m_server(std::make_unique<httplib::Server>())
{
    ignoreBrokenPipes();
    const auto threads = static_cast<std::size_t>(std::max(1, workers));
    m_server->new_task_queue = [threads] {
        return std::make_unique<httplib::ThreadPool>(threads).release();
    };
    m_server->set_keep_alive_max_count(RequestsPerConnection);
    m_server->set_keep_alive_timeout(KeepAliveSeconds);
    // Headers and body leave in separate writes; with Nagle's algorithm each
    // response would wait for the client's delayed acknowledgement.
    m_server->set_tcp_nodelay(true);
    const std::string host = "127.0.0.1";
    if (port == 0) {
        m_port = m_server->bind_to_any_port(host);
    } else if (m_server->bind_to_port(host, port)) {
        m_port = port;
    }
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
}

LoopbackServer::~LoopbackServer()
{
    m_stop->raise();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void LoopbackServer::start()
{
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_loopEnded = true;
    });
    while (!m_server->is_running() && !m_loopEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
