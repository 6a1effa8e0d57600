#pragma once

#include "ui/desktop/sessionBusConnector.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// Desktop notices through the freedesktop notification service on the
// session bus. A desktop without a bus or without such a service simply gets
// no notice: nothing is shown and nothing is printed. Nothing here waits on
// the bus: the first connection is made on a thread of its own, and every
// call is answered asynchronously, so a stalled bus never holds the window.
class DesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    // The session bus, reached only when the first notice is sent.
    explicit DesktopNotifier(QObject *parent = nullptr);
    // A given bus (a private one in tests).
    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier &) = delete;
    DesktopNotifier &operator=(const DesktopNotifier &) = delete;

    // Sends a notice whose click is reported by clicked(); false when there
    // is known to be no bus to send it to. Returns at once: whether the
    // service is there is asked, and the notice sent, once the bus answers.
    bool notify(const QString &summary, const QString &body);

Q_SIGNALS:
    // The user clicked one of the notices sent by this notifier.
    void clicked();

private Q_SLOTS:
    // From the service's ActionInvoked signal.
    void actionInvoked(uint id, const QString &actionKey);

private:
    struct Notice
    {
        QString summary;
        QString body;
    };

    void busReached(const QDBusConnection &bus);
    // Sends notice if the service is there, or can be started by the bus.
    void sendIfServed(const Notice &notice);
    void send(const Notice &notice);

    std::optional<QDBusConnection> m_bus;
    SessionBusConnector m_connector; // reaching the session bus for the first time
    std::vector<Notice> m_queued;    // sent once the bus is reached
    bool m_subscribed = false;
    std::vector<uint> m_sentIds; // the service's ids for the notices sent
};
