// The desktop notice after a batch of downloads, offscreen, against the local
// site and a fake notification service on a private session bus that the test
// starts before the application object exists.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/formsFixture.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "ui/commands/downloadBatchNotice.h"
#include "ui/commands/downloadCommands.h"
#include "ui/desktop/desktopNotifier.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

// Column of each row's status button: AdvStringGridButtonClick(StatusColumn, row) presses it and
// starts that row's download.
constexpr int StatusColumn = 1;
// Milliseconds allowed to every QTRY_*_WITH_TIMEOUT wait here, including cleanup's wait for
// downloads to end.
constexpr int Timeout = 30000;
// init fills the grid with this many tracks. The furthest row any test reaches is row 4, for the
// second batch after a three-download batch.
constexpr int Rows = 8;
// Well-known name and object path of the desktop notification service. The fake is exported at
// Path while serviceBus owns Service, and the ActionInvoked signals in
// clickingTheNoticeRaisesTheWindow are sent from both.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// A session bus of the test's own, ended with the test.
class PrivateBus
{
public:
    // With --print-address=1 --print-pid=1 the forked daemon writes its address line and then its
    // pid line to stdout, and they are read in that order. If popen or a read fails, address stays
    // empty and pid stays 0. initTestCase then fails on the empty address, and the destructor
    // signals nothing.
    PrivateBus()
    {
        FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out)
            return;
        // fgets stops at the newline. trimmed() drops it, so the address can go straight into
        // DBUS_SESSION_BUS_ADDRESS.
        char line[1024];
        if (std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            pid = QByteArray(line).trimmed().toInt();
        pclose(out);
    }
    // The daemon forks away, so pclose does not end it and it is killed by pid. The pid > 0 check
    // matters because kill(0, ...) would signal the test's whole process group.
    ~PrivateBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    // Not copyable: two copies would each kill the same daemon.
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QByteArray address;
    pid_t pid = 0;
};

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry state
// of its own.
QStringList printed;

// Keeps every message of any type and passes none on to the previous handler, so captured output
// is not printed while capture is installed.
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    printed.append(message);
}

// Everything printed while it lives.
class PrintedMessages
{
public:
    // Cleared first so that only messages from this object's lifetime are kept. The handler it
    // replaces is saved for the destructor.
    PrintedMessages()
    {
        printed.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    // Puts the saved handler back when the scope ends.
    ~PrintedMessages() { qInstallMessageHandler(m_previous); }
    PrintedMessages(const PrintedMessages &) = delete;
    PrintedMessages &operator=(const PrintedMessages &) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace

// Stands in for the desktop's notification service.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per Notify call, keeping only what the tests check.
    struct Notice
    {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
    };
    // Kept in arrival order, so notices[0] is the first notice sent in the current test. init
    // clears it before each test.
    QList<Notice> notices;

public Q_SLOTS:
    // Its signature matches the notification service's Notify method, so ExportAllSlots exposes it
    // on the bus. It returns the id that a later ActionInvoked signal refers to.
    uint Notify(const QString & /*appName*/, uint /*replacesId*/, const QString & /*icon*/,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap & /*hints*/, int /*timeout*/)
    {
        // Ids start at 100 and rise by one per notice: the first gets 100 and the second 101.
        const uint id = static_cast<uint>(notices.size()) + 100;
        notices.append({id, summary, body, actions});
        return id;
    }
};

class TestNotifier : public QObject
{
    Q_OBJECT

public:
    // Keeps the private daemon's address from main, so initTestCase can open a second connection
    // to the same bus.
    explicit TestNotifier(const QByteArray &address) : m_address(QString::fromUtf8(address)) {}

private:
    QString m_address;
    // A connection of its own named "fake-notifications", apart from the application's
    // sessionBus(). It owns the service name and exports the fake, so the application reaches the
    // fake across the daemon as it would a real desktop service.
    std::unique_ptr<QDBusConnection> serviceBus;
    FakeNotifications fake;
    std::unique_ptr<TestSite> site;
    std::unique_ptr<FormsFixture> forms;
    std::unique_ptr<QTemporaryDir> folder;
    // A second top-level window. Activating it takes the focus from the main form, which is the
    // case in which a notice is expected.
    std::unique_ptr<QWidget> elsewhere; // another application's window, so to speak

    // Valid only between init and cleanup, because forms is created in init and reset in cleanup.
    T_mainForm &form() { return forms->main(); }
    ResultGrid &grid() { return *forms->main().AdvStringGrid; }

    // Starts one download per outcome from row firstRow on, all overlapping:
    // true finishes, false breaks off. Each takes a while, so that the batch
    // is still running when the test has moved the focus away.
    void startBatch(int firstRow, const QList<bool> &outcomes)
    {
        // Rows count from 1 and ResultList from 0. For example, startBatch(4, {true}) sets up
        // ResultList[3] and clicks row 4.
        int row = firstRow;
        for (const bool finishes : outcomes) {
            Tmp3 &record = ResultList[static_cast<size_t>(row - 1)];
            record.engine = 0;
            // The breaking-off URL differs from the finishing one only by the added drop
            // parameter.
            record.url = site->url(finishes ? QStringLiteral("/blob/40000?tick=1000&delay=40")
                                            : QStringLiteral("/blob/40000?tick=1000&delay=40"
                                                             "&drop=20000"));
            // Each click starts a download before the previous one has ended, so all of them
            // overlap as one batch.
            form().AdvStringGridButtonClick(StatusColumn, row);
            ++row;
        }
    }
    // True only when none of the count rows from firstRow is under way and no download at all is
    // active. For example, batchOver(2, 2) checks rows 2 and 3.
    bool batchOver(int firstRow, int count)
    {
        for (int row = firstRow; row < firstRow + count; ++row) {
            if (form().downloads().isUnderWay(row))
                return false;
        }
        return NoActiveDownloads();
    }
    // A failed QVERIFY here returns only from this helper. The failure is still recorded against
    // the running test.
    void moveFocusAway()
    {
        elsewhere->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(elsewhere.get()));
        QVERIFY(!form().isActiveWindow());
    }
    // Asks the application's own session connection, not serviceBus, so it reflects what the
    // daemon reports to the application.
    bool serviceRegistered()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(Service).value();
    }

private Q_SLOTS:
    // Runs once. The address is checked before anything connects, and the fake is exported once
    // for all tests, while the service name is taken per test in init.
    void initTestCase()
    {
        HttpClient::globalInit();
        QVERIFY2(!m_address.isEmpty(), "dbus-daemon did not start");
        serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("fake-notifications")));
        QVERIFY(serviceBus->isConnected());
        QVERIFY(serviceBus->registerObject(Path, &fake, QDBusConnection::ExportAllSlots));
    }

    void init()
    {
        // Taken again in each test because cleanup gives it up and
        // withoutAServiceNothingHappensOrIsPrinted drops it during the test.
        QVERIFY(serviceBus->registerService(Service));
        fake.notices.clear();
        site = std::make_unique<TestSite>();
        // Points the application at this test's site and is set before FormsFixture is built.
        qputenv("BELVOX_SITE", site->root().toUtf8());
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        forms = std::make_unique<FormsFixture>();
        form().SaveAdvDirectoryEdit->setText(folder->path());
        std::vector<SiteTrack> tracks;
        // Tracks are numbered 1 to Rows with artist "Band i" and title "Song i".
        for (int i = 1; i <= Rows; ++i)
            tracks.push_back(
                {i, QStringLiteral("Band %1").arg(i), QStringLiteral("Song %1").arg(i)});
        // ResultList is filled first, and ShowResults puts those records into the grid.
        ResultList = RecordsFor(tracks);
        form().ShowResults();
        // The form is made active and confirmed active. elsewhere is only shown here and takes the
        // focus only when moveFocusAway activates it.
        form().show();
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form()));
        elsewhere = std::make_unique<QWidget>();
        elsewhere->resize(100, 100);
        elsewhere->show();
    }

    void cleanup()
    {
        // Every download must end before the forms and the site are destroyed. The destruction
        // order is windows, forms, records, site, folder, and then the check that no download
        // thread is left.
        QTRY_VERIFY_WITH_TIMEOUT(NoActiveDownloads(), Timeout);
        elsewhere.reset();
        forms.reset();
        ResultList.clear();
        site.reset();
        folder.reset();
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
        // The result is not checked because withoutAServiceNothingHappensOrIsPrinted has already
        // given the name up, and unregistering again would then return false.
        serviceBus->unregisterService(Service);
    }

    // The rows pin the wording: "download" for a count of 1 and "downloads" otherwise, including
    // 0. The failed part appears only when failed is above 0.
    void noticeText_data()
    {
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("text");
        QTest::addRow("one") << 1 << 0 << "1 download finished";
        QTest::addRow("several") << 3 << 0 << "3 downloads finished";
        QTest::addRow("some failed") << 2 << 1 << "2 downloads finished, 1 failed";
        QTest::addRow("all failed") << 0 << 2 << "0 downloads finished, 2 failed";
    }
    void noticeText()
    {
        QFETCH(int, finished);
        QFETCH(int, failed);
        QFETCH(QString, text);
        // The text alone, checked with no bus involved.
        QCOMPARE(DownloadBatchNotice::text(finished, failed), text);
    }

    void oneNoticePerBatchWithItsCounts_data()
    {
        QTest::addColumn<QList<bool>>("outcomes");
        QTest::addColumn<QString>("text");
        QTest::addRow("one") << QList<bool>{true} << "1 download finished";
        QTest::addRow("three") << QList<bool>{true, true, true} << "3 downloads finished";
        QTest::addRow("one failed")
            << QList<bool>{true, false, true} << "2 downloads finished, 1 failed";
        QTest::addRow("all failed")
            << QList<bool>{false, false} << "0 downloads finished, 2 failed";
    }
    void oneNoticePerBatchWithItsCounts()
    {
        QFETCH(QList<bool>, outcomes);
        QFETCH(QString, text);
        startBatch(1, outcomes);
        moveFocusAway();
        // If the batch had ended while the form was still active, no notice would be expected, and
        // the wait below would only time out.
        QVERIFY2(!NoActiveDownloads(), "the batch ended before the window lost the focus");
        // Exactly one notice for the whole batch, however many downloads it held.
        QTRY_COMPARE_WITH_TIMEOUT(fake.notices.size(), 1, Timeout);
        // Once the notice has arrived, every download in the batch has already ended, so the
        // notice comes only after the last one.
        QVERIFY(batchOver(1, static_cast<int>(outcomes.size())));
        QCOMPARE(fake.notices[0].summary, QStringLiteral("Belvox"));
        QCOMPARE(fake.notices[0].body, text);
        // The "default" action is the one whose ActionInvoked signal
        // clickingTheNoticeRaisesTheWindow sends to raise the window.
        QVERIFY(fake.notices[0].actions.contains(QStringLiteral("default")));

        // The next batch is counted on its own, earlier rows left out.
        const int next = static_cast<int>(outcomes.size()) + 1;
        // Starts right after the first batch's rows. With three outcomes it is row 4, and its
        // notice counts only that one download.
        startBatch(next, {true});
        moveFocusAway();
        QTRY_COMPARE_WITH_TIMEOUT(fake.notices.size(), 2, Timeout);
        QCOMPARE(fake.notices[1].body, QStringLiteral("1 download finished"));
    }

    void cancelledDownloadsAreLeftOutOfTheCount()
    {
        // A batch whose only download was cancelled tells nothing.
        startBatch(1, {true});
        moveFocusAway();
        // Cancelling the only download leaves a batch with nothing to count. The later check that
        // exactly one notice arrived shows this batch sent none.
        form().downloads().cancel(1);
        QTRY_VERIFY_WITH_TIMEOUT(batchOver(1, 1), Timeout);

        startBatch(2, {true, true});
        moveFocusAway();
        // Row 3 is cancelled out of rows 2 and 3, so the notice counts only row 2: "1 download
        // finished".
        form().downloads().cancel(3);
        QTRY_COMPARE_WITH_TIMEOUT(fake.notices.size(), 1, Timeout);
        QVERIFY(batchOver(2, 2));
        QCOMPARE(fake.notices[0].body, QStringLiteral("1 download finished"));
    }

    void noNoticeWhileTheWindowIsActive()
    {
        startBatch(1, {true, false});
        QTRY_VERIFY_WITH_TIMEOUT(batchOver(1, 2), Timeout);
        // Confirms that the form kept the focus for the whole first batch, so that batch gave no
        // notice because the window was active.
        QVERIFY(form().isActiveWindow());

        // Had the first batch sent one, it would stand first.
        startBatch(3, {true});
        moveFocusAway();
        QTRY_COMPARE_WITH_TIMEOUT(fake.notices.size(), 1, Timeout);
        QCOMPARE(fake.notices[0].body, QStringLiteral("1 download finished"));
    }

    void clickingTheNoticeRaisesTheWindow()
    {
        startBatch(1, {true});
        moveFocusAway();
        QTRY_COMPARE_WITH_TIMEOUT(fake.notices.size(), 1, Timeout);

        // Another notice's click is not this one's.
        QDBusMessage other =
            QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
        // The id 7 lies below the fake's first id of 100, so it matches no notice sent in this
        // test. It is sent before the real click.
        other << uint(7) << QStringLiteral("default");
        QVERIFY(serviceBus->send(other));
        QDBusMessage click =
            QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
        // The id the fake gave the batch's notice, 100 here as the only notice.
        click << fake.notices[0].id << QStringLiteral("default");
        QVERIFY(serviceBus->send(click));
        // The window is active again after the click signal for its notice.
        QTRY_VERIFY_WITH_TIMEOUT(form().isActiveWindow(), Timeout);
    }

    void withoutAServiceNothingHappensOrIsPrinted()
    {
        // This returns true because init took the name on serviceBus.
        QVERIFY(serviceBus->unregisterService(Service));
        // serviceBus and the application's connection are separate, so the test waits until the
        // daemon reports the name as free to the application.
        QTRY_VERIFY_WITH_TIMEOUT(!serviceRegistered(), Timeout);
        // Capture starts only after the bus has been set up, so only output from the batch and its
        // notice attempt is counted.
        PrintedMessages messages;
        startBatch(1, {true, false});
        moveFocusAway();
        QTRY_VERIFY_WITH_TIMEOUT(batchOver(1, 2), Timeout);
        // Lets pending replies or errors be delivered before the printed output is checked.
        QCoreApplication::processEvents();
        QCOMPARE(printed, QStringList());
        // The fake is still exported at Path, but with the name unowned no call reaches it.
        QVERIFY(fake.notices.isEmpty());
    }

    void withoutABusNothingIsSentOrPrinted()
    {
        PrintedMessages messages;
        // A connection to a socket path that does not exist, under the name "no-bus", gives the
        // notifier a bus it cannot use.
        DesktopNotifier notifier(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/belvox-test-bus"), QStringLiteral("no-bus")));
        // notify reports the failure by returning false, without printing anything.
        QVERIFY(!notifier.notify(QStringLiteral("Belvox"), QStringLiteral("1 download finished")));
        QCoreApplication::processEvents();
        QCOMPARE(printed, QStringList());
        QVERIFY(fake.notices.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // The application's session bus is this one: set before anything reaches a bus.
    PrivateBus bus;
    // Set before QApplication exists, so each later use of the session bus reaches the private
    // daemon. If the daemon failed to start, the empty address makes initTestCase fail.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address);
    QApplication app(argc, argv);
    TestNotifier test(bus.address);
    // bus is destroyed after qExec returns, which ends the daemon once every test has run.
    return QTest::qExec(&test, argc, argv);
}

#include "test_notifier.moc"
