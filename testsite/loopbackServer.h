#pragma once

#include "testsite/stopSignal.h"

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// An httplib server bound to 127.0.0.1 whose accept loop runs on a thread of
// its own. Register handlers on server() first, then start().
class LoopbackServer
{
public:
    // Enough that slow and stalled responses, and clients that keep their
    // connections open, do not hold up the next request in the usual tests.
    static constexpr int DefaultWorkers = 32;

    // port 0 picks a free one; throws when the port cannot be bound. Each of
    // workers threads serves one connection at a time; more connections wait.
    explicit LoopbackServer(int port = 0, int workers = DefaultWorkers);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &server() { return *m_server; }
    // Returns once the server accepts connections.
    void start();
    int port() const { return m_port; }
    const std::shared_ptr<StopSignal> &stopSignal() const { return m_stop; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::shared_ptr<StopSignal> m_stop = std::make_shared<StopSignal>();
    std::atomic<bool> m_loopEnded{false};
    std::thread m_thread;
    int m_port = 0;
};
