// A session bus that takes the connection and never answers must not hold
// the window: the notifier returns at once and events go on.
#include "ui/desktop/desktopNotifier.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestNotifierStall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aStalledBusHoldsNothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer bus;
        QVERIFY(bus.listen(folder.filePath(QStringLiteral("bus"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=") + QFile::encodeName(bus.fullServerName()));

        DesktopNotifier notifier;
        // Returns before the bus has said a word: nothing here has answered yet.
        QVERIFY(notifier.notify(QStringLiteral("Belvox"), QStringLiteral("1 download finished")));
        // The window's events still run: the bus's own connection is taken here.
        QTRY_VERIFY(bus.hasPendingConnections());
        QLocalSocket *peer = bus.nextPendingConnection();
        QVERIFY(peer);
        QCOMPARE(peer->state(), QLocalSocket::ConnectedState);
        // The bus goes away; the connecting thread gives up and the notifier can go.
        peer->abort();
    }
};

QTEST_MAIN(TestNotifierStall)
#include "test_notifierstall.moc"
