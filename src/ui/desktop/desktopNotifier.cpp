#include "ui/desktop/desktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// The service's own default time on screen.
constexpr int ServiceTimeout = -1;

// Whether a session bus is configured at all. Without an address libdbus
// would try to start a bus of its own (and say so on the console).
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus) {
        if (!sessionBusConfigured())
            return false;
        m_queued.push_back({summary, body});
        m_connector.connect(this, [this](const QDBusConnection &bus) { busReached(bus); });
        return true;
    }
    if (!m_bus->isConnected())
        return false;
    sendIfServed({summary, body});
    return true;
}

void DesktopNotifier::busReached(const QDBusConnection &bus)
{
    m_bus = bus;
    std::vector<Notice> queued;
    queued.swap(m_queued);
    if (!m_bus->isConnected())
        return;
    for (const Notice &notice : queued)
        sendIfServed(notice);
}

void DesktopNotifier::sendIfServed(const Notice &notice)
{
    const QDBusMessage hasOwner = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                                 QStringLiteral("NameHasOwner"))
                                  << Service;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(hasOwner), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher *answered) {
                answered->deleteLater();
                const QDBusPendingReply<bool> registered = *answered;
                if (registered.isValid() && registered.value()) {
                    send(notice);
                    return;
                }
                // A service that the bus starts on the first call counts as well.
                const QDBusMessage activatable = QDBusMessage::createMethodCall(
                    BusService, BusPath, BusService, QStringLiteral("ListActivatableNames"));
                auto *names = new QDBusPendingCallWatcher(m_bus->asyncCall(activatable), this);
                connect(names, &QDBusPendingCallWatcher::finished, this,
                        [this, notice](QDBusPendingCallWatcher *listed) {
                            listed->deleteLater();
                            const QDBusPendingReply<QStringList> list = *listed;
                            if (list.isValid() && list.value().contains(Service))
                                send(notice);
                        });
            });
}

void DesktopNotifier::send(const Notice &notice)
{
    if (!m_subscribed) {
        // Any sender: naming the service would make QtDBus look its owner
        // up with a call that waits. Clicks are told apart by their ids.
        // QtDBus delivers bus signals to slots named by signature only.
        m_subscribed = m_bus->connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"),
                                      this, SLOT(actionInvoked(uint, QString)));
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Belvox") << uint(0) << QString() << notice.summary << notice.body
         << QStringList{DefaultAction, QStringLiteral("Show Belvox")} << QVariantMap()
         << ServiceTimeout;
    // Not waited for: the service may live on this very thread.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid())
                    m_sentIds.push_back(reply.value());
                finished->deleteLater();
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == DefaultAction && std::ranges::find(m_sentIds, id) != m_sentIds.end())
        Q_EMIT clicked();
}
