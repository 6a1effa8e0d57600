#include "ui/desktop/desktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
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

bool DesktopNotifier::serviceAvailable()
{
    if (!m_bus) {
        if (!sessionBusConfigured())
            return false;
        m_bus = QDBusConnection::sessionBus();
    }
    if (!m_bus->isConnected())
        return false;
    const QDBusConnectionInterface *bus = m_bus->interface();
    if (!bus)
        return false;
    const QDBusReply<bool> registered = bus->isServiceRegistered(Service);
    if (registered.isValid() && registered.value())
        return true;
    // A service that the bus starts on the first call counts as well.
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(Service);
}

bool DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!serviceAvailable())
        return false;
    if (!m_subscribed) {
        // QtDBus delivers bus signals to slots named by signature only.
        m_subscribed = m_bus->connect(Service, Path, Interface, QStringLiteral("ActionInvoked"),
                                      this, SLOT(actionInvoked(uint, QString)));
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Belvox") << uint(0) << QString() << summary << body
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
    return true;
}

void DesktopNotifier::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == DefaultAction && std::ranges::find(m_sentIds, id) != m_sentIds.end())
        Q_EMIT clicked();
}
