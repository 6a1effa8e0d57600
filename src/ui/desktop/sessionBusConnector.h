#pragma once

#include <QDBusConnection>

#include <functional>
#include <thread>

class QObject;

// Reaches the session bus without holding the calling thread: the first call
// to the session bus connects and waits for the bus's greeting, which a
// stalled bus may never send, so it is made on a thread of its own.
class SessionBusConnector final
{
public:
    SessionBusConnector() = default;
    // Waits for the connecting thread, if one still runs.
    ~SessionBusConnector();
    SessionBusConnector(const SessionBusConnector &) = delete;
    SessionBusConnector &operator=(const SessionBusConnector &) = delete;

    // Hands the session bus (connected or not) to reached, on the UI thread,
    // from its event loop; dropped with context, which lives there. One connection at a
    // time: a call while one is under way does nothing and returns false.
    bool connect(QObject *context, std::function<void(const QDBusConnection &bus)> reached);

private:
    std::thread m_thread;
};
