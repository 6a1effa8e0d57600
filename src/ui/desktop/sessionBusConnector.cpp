#include "ui/desktop/sessionBusConnector.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

SessionBusConnector::~SessionBusConnector()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool SessionBusConnector::connect(QObject *context,
                                  std::function<void(const QDBusConnection &bus)> reached)
{
    if (m_thread.joinable())
        return false;
    QPointer<QObject> guard(context);
    m_thread = std::thread([guard, reached = std::move(reached)] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // Posted to the application, which outlives every owner of a
        // connector; the guard is read there, on the UI thread, only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, reached, bus] {
                if (guard)
                    reached(bus);
            },
            Qt::QueuedConnection);
    });
    return true;
}
