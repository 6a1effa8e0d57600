// The actions of a result row beyond "download" and "play": cancel, retry, the
// speed in the tooltip, show in folder and copy track link, offscreen, against
// the local site and a private message bus.
#include "net/httpClient.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "tests/support/gridDriving.h"
#include "tests/support/siteRecords.h"
#include "tests/support/windowOnSite.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"
#include "ui/commands/closeSequence.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/gridDownloadSink.h"
#include "ui/commands/rowMenu.h"
#include "ui/desktop/showInFolder.h"
#include "ui/forms/ringtoneEditor.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Exercises the actions on a result row other than plain download and play. Each test gets a new
// window on a local test site, built through WindowOnSite. The tests drive the row through the
// status-column button, the row menu opened by key or mouse, and keys on the grid. They then check
// the button caption, the progress bar, cell details, the shared ResultList records and the
// download folder. QDesktopServices file URLs are redirected into opened, so nothing outside the
// test is launched. A private dbus-daemon started once per test case carries the show-in-folder
// tests, and FakeFileManager takes the file manager's service name when a test needs one. Rows are
// 1-based: row n is Tracks[n-1] and ResultList[n-1].
constexpr int TitleColumn = 0;
constexpr int StatusColumn = 1;
constexpr int Timeout = 30000;

// Grid row 1 shows the first track and row 2 the second. Both are served by the same site.
const std::vector<SiteTrack> Tracks = {
    {1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")},
    {2, QStringLiteral("Blue Harbor"), QStringLiteral("Night Drive")},
};

} // namespace

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Every URI that ShowItems received, in order of arrival.
    QStringList shown;

public Q_SLOTS:
    // Exported through ExportAllSlots under the interface named above. The second argument of the
    // FileManager1 call is ignored.
    void ShowItems(const QStringList &uris, const QString &) { shown += uris; }
};

class TestRowActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowOnSite> window;
    // Every URL passed to the file URL handler. It is cleared in init, so each test sees only its
    // own opens.
    QList<QUrl> opened;
    // A session bus daemon owned by this test. It is started in initTestCase and terminated in
    // cleanupTestCase.
    QProcess bus;
    QString busAddress;

    T_mainForm &form() { return window->form(); }
    ResultGrid &grid() { return window->grid(); }
    DownloadCommands &downloads() { return window->forms().main().downloads(); }
    QStringList folderEntries() const { return window->folderEntries(); }
    // Computes the target path the same way the download names its file, from the row's record
    // path and filename.
    QString savedFile(int row) const
    {
        const Tmp3 &record = ResultList[static_cast<size_t>(row - 1)];
        return DownloadFileName::target(record.path, record.filename);
    }
    // Both conditions are needed: the caption can be set while a bar is still drawn over the cell.
    bool rowShows(int row, const QString &caption)
    {
        return grid().buttonText(StatusColumn, row) == caption &&
               !grid().hasProgress(StatusColumn, row);
    }
    // The failed state is three things together: the command layer reports Failed, the bar stays
    // at its last value, and the button text is empty.
    bool rowIsFailed(int row)
    {
        return downloads().rowState(row) == DownloadCommands::RowState::Failed &&
               grid().hasProgress(StatusColumn, row) &&
               grid().buttonText(StatusColumn, row).isEmpty();
    }
    QIcon titleMark(int row)
    {
        // The title cell's decoration. It is a null icon when no warning mark is set.
        return grid().model()->index(row - 1, TitleColumn).data(Qt::DecorationRole).value<QIcon>();
    }
    void selectRow(int row) { SelectRow(grid(), row); }
    QMenu *menuByKey(int row) { return RowMenuByKey(form(), row); }
    QMenu *menuByMouse(int row) { return RowMenuByMouse(form(), row); }
    // Returns only once the record holds a thread and the bar is drawn. Code that cancels or
    // counts temp files after this therefore sees a download that is really running.
    void startAndWaitForProgress(int row)
    {
        form().AdvStringGridButtonClick(StatusColumn, row);
        QTRY_VERIFY_WITH_TIMEOUT(ResultList[static_cast<size_t>(row - 1)].hThread &&
                                     grid().hasProgress(StatusColumn, row),
                                 Timeout);
    }
    // Waits both for the play caption and for the record's thread handle to be cleared, so the
    // file is complete and no worker still holds it.
    void finishRow(int row)
    {
        form().AdvStringGridButtonClick(StatusColumn, row);
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(row, QStringLiteral("play")), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!ResultList[static_cast<size_t>(row - 1)].hThread, Timeout);
    }

public Q_SLOTS:
    // A public slot, because setUrlHandler calls the receiver's member by name.
    void openFile(const QUrl &url) { opened.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        HttpClient::globalInit();
        // From here on, every file URL opened through QDesktopServices reaches openFile instead of
        // a real program.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile");
        // A message bus of this test's own, with no file manager on it yet.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted());
        // With --print-address, the daemon writes its address as its first output line. The test
        // waits for a whole line so it never reads half an address.
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), Timeout);
        busAddress = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!busAddress.isEmpty());
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The file URL handler is unset first, then the daemon is stopped and reaped.
        bus.terminate();
        bus.waitForFinished();
    }

    void init()
    {
        window = std::make_unique<WindowOnSite>(Tracks);
        opened.clear();
        // show(true) must succeed before any test acts on the grid.
        QVERIFY(window->show(true));
    }

    void cleanup()
    {
        window.reset();
        // Destroying the window must stop every download thread. A thread still counted here fails
        // the test that left it.
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    void cancelStopsOneDownloadAndTheOtherGoesOn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("menu key, then Return") << "menu";
        QTest::addRow("right button, then the action") << "mouse";
        QTest::addRow("Delete on the row") << "delete";
    }
    void cancelStopsOneDownloadAndTheOtherGoesOn()
    {
        QFETCH(QString, how);
        // Stalled bodies keep both downloads in progress until something cancels them.
        window->site().setResponse(AudioPath(Tracks[0]), StalledBody());
        window->site().setResponse(AudioPath(Tracks[1]), StalledBody());
        startAndWaitForProgress(1);
        startAndWaitForProgress(2);
        // Each running download has its own temporary file in the folder, so there are 2 here.
        QTRY_VERIFY_WITH_TIMEOUT(folderEntries().size() == 2, Timeout);
        // Saved so the test can later prove that cancelling row 1 left row 2's same thread object
        // running.
        const std::shared_ptr<TDownloadThread> other = ResultList[1].hThread;

        if (how == QStringLiteral("menu")) {
            QMenu *menu = menuByKey(1);
            QVERIFY(menu);
            // On a running row the menu offers Cancel download as its first entry, so Return below
            // triggers it.
            QCOMPARE(MenuActionNames(menu),
                     (QStringList{QStringLiteral("Cancel download"), QStringLiteral("Preview"),
                                  QStringLiteral("Copy track link"),
                                  QStringLiteral("Make ringtone from a file…")}));
            // The menu appears asynchronously, so the key is sent only once it is visible.
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), Timeout);
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (how == QStringLiteral("mouse")) {
            QMenu *menu = menuByMouse(1);
            QVERIFY(menu);
            QAction *cancel = MenuAction(menu, QStringLiteral("Cancel download"));
            QVERIFY(cancel);
            cancel->trigger();
        } else {
            selectRow(1);
            QTest::keyClick(&grid(), Qt::Key_Delete);
        }

        // Whichever way was used, row 1 returns to its ready caption with no thread, no under-way
        // state and no detail text.
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(1, QStringLiteral("download")), Timeout);
        QVERIFY(!ResultList[0].hThread);
        QVERIFY(!downloads().isUnderWay(1));
        QVERIFY(grid().cellDetail(StatusColumn, 1).isEmpty());
        // The temporary file went with the download; the other one's stays.
        QCOMPARE(folderEntries().size(), 1);
        QCOMPARE(ResultList[1].hThread, other);
        QVERIFY(!other->done.load());
        // Row 2 is still running, so the command layer still reports active downloads.
        QVERIFY(!NoActiveDownloads());

        // "download" starts afresh from the track page.
        window->site().removeResponse(AudioPath(Tracks[0]));
        // With the stall removed, the audio is served whole. finishRow waits for play and for the
        // thread handle to clear.
        finishRow(1);
        // One track-page request from the cancelled attempt and one from the fresh start make 2.
        QCOMPARE(window->site().requestsTo(trackPagePath(Tracks[0])).size(), size_t(2));
        QVERIFY(QFileInfo::exists(savedFile(1)));

        // With the last one cancelled, nothing is active and a search may run.
        downloads().cancel(2);
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(2, QStringLiteral("download")), Timeout);
        QVERIFY(NoActiveDownloads());
        // Cancelling row 2 removes its temporary file, so only row 1's finished file is left.
        QCOMPARE(folderEntries(), QStringList{QFileInfo(savedFile(1)).fileName()});
    }

    void cancelIsNoClose_data()
    {
        QTest::addColumn<bool>("otherRunning");
        QTest::addRow("another download still runs") << true;
        QTest::addRow("the only download") << false;
    }
    void cancelIsNoClose()
    {
        QFETCH(bool, otherRunning);
        window->site().setResponse(AudioPath(Tracks[0]), StalledBody());
        window->site().setResponse(AudioPath(Tracks[1]), StalledBody());
        startAndWaitForProgress(1);
        if (otherRunning)
            startAndWaitForProgress(2);
        // Cancelling must neither close the form nor raise a message, with or without row 2
        // running.
        downloads().cancel(1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(1, QStringLiteral("download")), Timeout);
        QVERIFY(form().isVisible());
        QVERIFY(window->forms().messages.isEmpty());

        // The close asks only about what still runs, and stops it.
        QVERIFY(form().close());
        // When otherRunning is true, row 2 is still running and exactly one confirmation text is
        // shown. When it is false nothing runs and no message appears. In both cases the folder
        // ends empty.
        QCOMPARE(window->forms().messageTexts(),
                 otherRunning ? QStringList{QString::fromLatin1(CloseConfirmationText)}
                              : QStringList{});
        QVERIFY(folderEntries().isEmpty());
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    void cancelOffersNothingOnOtherRows_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addRow("ready row") << false;
        QTest::addRow("finished row") << true;
    }
    void cancelOffersNothingOnOtherRows()
    {
        QFETCH(bool, finished);
        if (finished)
            finishRow(1);
        const QString before = grid().buttonText(StatusColumn, 1);
        selectRow(1);
        // Delete on a ready or finished row must leave the caption as it was.
        QTest::keyClick(&grid(), Qt::Key_Delete);
        QTest::qWait(0);
        // qWait(0) and processEvents let any queued reaction to Delete run before the caption is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(grid().buttonText(StatusColumn, 1), before);
        if (finished)
            QVERIFY(QFileInfo::exists(savedFile(1)));
        QMenu *menu = menuByKey(1);
        QVERIFY(menu);
        QVERIFY(!MenuAction(menu, QStringLiteral("Cancel download")));
    }

    void retryStartsAFailedDownloadAgain_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addRow("Space on the row") << false;
        QTest::addRow("the menu's Retry") << true;
    }
    void retryStartsAFailedDownloadAgain()
    {
        QFETCH(bool, byMenu);
        // The site cuts the body after 50 000 of its 200 000 bytes, so the download fails a
        // quarter of the way through.
        SiteResponse dropped = SiteResponse::generated(200000);
        dropped.dropAfter = 50000;
        window->site().setResponse(AudioPath(Tracks[0]), dropped);
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowIsFailed(1), Timeout);
        // The failed state: the bar where it stopped, no button.
        const QString stoppedAt = grid().cell(StatusColumn, 1);
        QCOMPARE(grid().cellDetail(StatusColumn, 1),
                 GridDownloadSink::failedDetail(QStringLiteral("the connection was cut")));
        QMenu *menu = menuByKey(1);
        QVERIFY(menu);
        // On a failed row the menu's first entry is Retry, in the place where a running row has
        // Cancel download.
        QCOMPARE(MenuActionNames(menu),
                 (QStringList{QStringLiteral("Retry"), QStringLiteral("Preview"),
                              QStringLiteral("Copy track link"),
                              QStringLiteral("Make ringtone from a file…")}));
        menu->close();
        QCOMPARE(grid().cell(StatusColumn, 1), stoppedAt);

        // Without the cut, the retry receives the whole body.
        window->site().removeResponse(AudioPath(Tracks[0]));
        if (byMenu) {
            menu = menuByMouse(1);
            QVERIFY(menu);
            MenuAction(menu, QStringLiteral("Retry"))->trigger();
        } else {
            selectRow(1);
            QTest::keyClick(&grid(), Qt::Key_Space);
        }
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(1, QStringLiteral("play")), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(NoActiveDownloads(), Timeout);
        // The file address found the first time is used again.
        QCOMPARE(window->site().requestsTo(trackPagePath(Tracks[0])).size(), size_t(1));
        // Two audio requests: the cut attempt and the retry.
        QCOMPARE(window->site().requestsTo(AudioPath(Tracks[0])).size(), size_t(2));
        QVERIFY(QFileInfo::exists(savedFile(1)));
        QVERIFY(grid().cellDetail(StatusColumn, 1).isEmpty());
        // The warning went with the failure.
        QVERIFY(grid().cellDetail(TitleColumn, 1).isEmpty());
        // The retry succeeded, so the title cell no longer carries a tooltip or a mark.
        QVERIFY(titleMark(1).isNull());
    }

    // A failed download does not look like a running one: its title cell
    // carries a warning that says why, and the notice line names the file.
    void aFailedDownloadSaysWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addRow("connection cut") << 200 << "the connection was cut";
        QTest::addRow("file missing") << 404 << "HTTP 404";
    }
    void aFailedDownloadSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        // Both rows fail. The 404 row fails on its HTTP status. The 200 row swaps in a body cut
        // after 50 000 bytes, so it fails on the broken connection.
        SiteResponse failing = SiteResponse::error(status);
        if (status == 200) {
            failing = SiteResponse::generated(200000);
            failing.dropAfter = 50000;
        }
        window->site().setResponse(AudioPath(Tracks[0]), failing);
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowIsFailed(1), Timeout);
        // For the 404 row this reads "Download failed: HTTP 404. Press Space to retry." The
        // tooltip and the accessible description carry the same text.
        const QString detail =
            QStringLiteral("Download failed: %1. Press Space to retry.").arg(reason);
        const QModelIndex title = grid().model()->index(0, TitleColumn);
        QCOMPARE(title.data(Qt::ToolTipRole).toString(), detail);
        QCOMPARE(title.data(Qt::AccessibleDescriptionRole).toString(), detail);
        QVERIFY(!titleMark(1).isNull());
        QCOMPARE(form().NoticeLabel->text(),
                 QStringLiteral("Download failed: %1: %2").arg(ResultList[0].filename, reason));
        QVERIFY(!form().NoticeLabel->isHidden());
        // The bar stays where the transfer stopped.
        QVERIFY(grid().hasProgress(StatusColumn, 1));
    }

    void speedAndTimeLeftInTheTooltip()
    {
        SiteResponse paced = SiteResponse::generated(400000);
        // 8 000 bytes every 40 ms is about 200 000 bytes/s. At that rate the 400 000-byte body
        // takes about 2 s, so a speed shows while the download is still running.
        paced.bytesPerTick = 8000;
        paced.tickDelay = std::chrono::milliseconds(40);
        window->site().setResponse(AudioPath(Tracks[0]), paced);
        form().AdvStringGridButtonClick(StatusColumn, 1);
        // Waits until the detail contains a per-second rate.
        QTRY_VERIFY_WITH_TIMEOUT(grid().cellDetail(StatusColumn, 1).contains(QStringLiteral("/s")),
                                 Timeout);
        const QString detail = grid().cellDetail(StatusColumn, 1);
        const QModelIndex cell = grid().model()->index(0, StatusColumn);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), detail);
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), detail);
        // The text stays the bare percent, the detail begins with it.
        bool number = false;
        // The cell's stored text is a bare integer, for example "37". The detail starts with "37%
        // · " and the display role shows "37%".
        const int percent = grid().cell(StatusColumn, 1).toInt(&number);
        QVERIFY(number);
        QVERIFY2(detail.startsWith(QString::number(percent) + QStringLiteral("% · ")),
                 qPrintable(detail));
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString::number(percent) + u'%');
        // Cancelled before teardown, so the row returns to its ready caption.
        downloads().cancel(1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShows(1, QStringLiteral("download")), Timeout);
    }

    void copyTrackLinkGivesTheTrackPage_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("byMenu");
        QTest::addRow("ready row, copy key") << false << false;
        QTest::addRow("finished row, copy key") << true << false;
        QTest::addRow("finished row, menu") << true << true;
    }
    void copyTrackLinkGivesTheTrackPage()
    {
        QFETCH(bool, finished);
        QFETCH(bool, byMenu);
        if (finished)
            finishRow(1);
        // Cleared first, so the comparison cannot pass on leftover clipboard text.
        QGuiApplication::clipboard()->clear();
        if (byMenu) {
            QMenu *menu = menuByKey(1);
            QVERIFY(menu);
            QVERIFY(MenuActionNames(menu).contains(QStringLiteral("Copy track link")));
            MenuAction(menu, QStringLiteral("Copy track link"))->trigger();
        } else {
            selectRow(1);
            QTest::keySequence(&grid(), QKeySequence::Copy);
        }
        // The copied text is the full address of the track page on the local site. It is the same
        // whether the row is ready or finished, and whether the key or the menu was used.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                     window->site().url(trackPagePath(Tracks[0])));
    }

    // A saved file that has gone since is said to be gone, not silently missed.
    void aMissingFileIsToldNotOpened_data()
    {
        QTest::addColumn<bool>("play");
        QTest::addRow("play") << true;
        QTest::addRow("show in folder") << false;
    }
    void aMissingFileIsToldNotOpened()
    {
        QFETCH(bool, play);
        // A named connection to the private bus, where no file manager is registered. It is given
        // to the row menu before the test acts.
        QDBusConnection appSide = QDBusConnection::connectToBus(busAddress, "belvox-missing");
        form().rowMenu().setFileManagerBus(appSide);
        finishRow(1);
        // The file is deleted after the download finished, so the row still offers play and show
        // in folder.
        QVERIFY(QFile::remove(savedFile(1)));
        if (play)
            form().AdvStringGridButtonClick(StatusColumn, 1);
        else
            form().rowMenu().showInFolder(1);
        QCOMPARE(
            form().NoticeLabel->text(),
            QStringLiteral("%1 is no longer in the download folder").arg(ResultList[0].filename));
        QVERIFY(!form().NoticeLabel->isHidden());
        QCoreApplication::processEvents();
        // The processEvents call lets a queued open reach openFile before the test checks that
        // none happened.
        QVERIFY(opened.isEmpty());
        QDBusConnection::disconnectFromBus("belvox-missing");
    }

    // A finished row's file opens in the ringtone editor; a file gone since is
    // said to be gone and opens nothing.
    void makeRingtoneOpensTheSavedFile()
    {
        finishRow(1);
        QMenu *menu = menuByKey(1);
        QVERIFY(menu);
        // A finished row's menu offers Make ringtone…, which opens an editor as a child of the
        // main form.
        MenuAction(menu, QStringLiteral("Make ringtone…"))->trigger();
        RingtoneEditor *editor = nullptr;
        // The editor may appear only after events run, so the test searches for it repeatedly.
        QTRY_VERIFY((editor = form().findChild<RingtoneEditor *>()) != nullptr);
        QVERIFY(editor->windowTitle().endsWith(ResultList[0].filename));
        QVERIFY(editor->isVisible());
        editor->reject();

        QVERIFY(QFile::remove(savedFile(1)));
        // makeRingtone returns false for a path that is no longer on disk, and it reports the
        // missing file on the notice line.
        QVERIFY(!form().makeRingtone(savedFile(1)));
        QCOMPARE(
            form().NoticeLabel->text(),
            QStringLiteral("%1 is no longer in the download folder").arg(ResultList[0].filename));
    }

    // A track page that would leave the site is never put on the clipboard.
    void copyTrackLinkRefusesAnotherHost_data()
    {
        QTest::addColumn<QString>("page");
        // Each row's page value is named for the way it could move the link off the site host:
        // into user info, onto another port, or onto a host suffix.
        QTest::addRow("user info") << "@evil.example/phish";
        QTest::addRow("port") << ":8080/phish";
        QTest::addRow("host suffix") << ".evil.example/phish";
    }
    void copyTrackLinkRefusesAnotherHost()
    {
        QFETCH(QString, page);
        // The record's page field is overwritten directly, so the copied link is built from this
        // value.
        ResultList[0].url = page;
        // A marker text, so any overwrite of the clipboard would show.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        selectRow(1);
        QTest::keySequence(&grid(), QKeySequence::Copy);
        QTRY_VERIFY(!form().NoticeLabel->isHidden());
        QCOMPARE(form().NoticeLabel->text(),
                 QStringLiteral("The track's link leads away from the site; nothing was copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void showInFolderAsksTheFileManager()
    {
        // Two named connections to the same private bus: one plays the file manager and the other
        // the application.
        QDBusConnection fakeSide = QDBusConnection::connectToBus(busAddress, "file-manager");
        QDBusConnection appSide = QDBusConnection::connectToBus(busAddress, "belvox");
        QVERIFY(fakeSide.isConnected());
        QVERIFY(appSide.isConnected());
        FakeFileManager manager;
        // The object path and service name match the interface that FakeFileManager declares. Both
        // must be registered before the row menu calls.
        QVERIFY(fakeSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                        QDBusConnection::ExportAllSlots));
        QVERIFY(fakeSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        window->forms().main().rowMenu().setFileManagerBus(appSide);

        finishRow(1);
        QMenu *menu = menuByKey(1);
        QVERIFY(menu);
        // On a finished row Show in folder comes first, so Return triggers it.
        QCOMPARE(MenuActionNames(menu),
                 (QStringList{QStringLiteral("Show in folder"), QStringLiteral("Preview"),
                              QStringLiteral("Copy track link"), QStringLiteral("Make ringtone…"),
                              QStringLiteral("Make ringtone from a file…")}));
        QTest::keyClick(menu, Qt::Key_Return);
        // Sent fully encoded: the saved name has a space.
        QTRY_COMPARE(manager.shown.size(), 1);
        QVERIFY2(!manager.shown[0].contains(u' ') &&
                     manager.shown[0].contains(QStringLiteral("%20")),
                 qPrintable(manager.shown[0]));
        // The URI parses in strict mode and maps back to exactly the saved file.
        QCOMPARE(QUrl(manager.shown[0], QUrl::StrictMode).toLocalFile(), savedFile(1));
        // The file manager answered, so nothing fell back to the file URL handler.
        QVERIFY(opened.isEmpty());

        fakeSide.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus("file-manager");
        QDBusConnection::disconnectFromBus("belvox");
    }

    void showInFolderWithoutAFileManagerOpensTheFolder_data()
    {
        QTest::addColumn<bool>("onBus");
        QTest::addRow("bus without a file manager") << true;
        QTest::addRow("no bus") << false;
    }
    void showInFolderWithoutAFileManagerOpensTheFolder()
    {
        QFETCH(bool, onBus);
        const QDBusConnection appSide =
            onBus ? QDBusConnection::connectToBus(busAddress, "belvox-alone")
                  : QDBusConnection(QStringLiteral("never-connected"));
        QCOMPARE(appSide.isConnected(), onBus);
        window->forms().main().rowMenu().setFileManagerBus(appSide);
        finishRow(1);
        window->forms().main().rowMenu().showInFolder(1);
        // Whether or not there is a bus, with no file manager the action opens the download folder
        // itself through the file URL handler.
        QTRY_COMPARE(opened,
                     QList<QUrl>{QUrl::fromLocalFile(QDir(window->folder()).absolutePath())});
        if (onBus)
            QDBusConnection::disconnectFromBus("belvox-alone");
    }
};

QTEST_MAIN(TestRowActions)
#include "test_rowactions.moc"
