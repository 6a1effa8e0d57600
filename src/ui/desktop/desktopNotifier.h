#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// Desktop notices through the freedesktop notification service on the
// session bus. A desktop without a bus or without such a service simply gets
// no notice: nothing is shown and nothing is printed.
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
    // is no service to send it to. Does not wait for the service's answer.
    bool notify(const QString &summary, const QString &body);

Q_SIGNALS:
    // The user clicked one of the notices sent by this notifier.
    void clicked();

private Q_SLOTS:
    // From the service's ActionInvoked signal.
    void actionInvoked(uint id, const QString &actionKey);

private:
    bool serviceAvailable();

    std::optional<QDBusConnection> m_bus;
    bool m_subscribed = false;
    std::vector<uint> m_sentIds; // the service's ids for the notices sent
};
