// The grid's download and play commands in the main window, offscreen,
// against the local site.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/gridDriving.h"
#include "tests/support/siteRecords.h"
#include "tests/support/windowOnSite.h"
#include "testsite/silentMp3.h"
#include "testsite/sitePages.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/resolveDownloadUrl.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Drives the main window's download and play commands against a local test site. Each test gets a
// fresh WindowOnSite built from Tracks, presses a row's button in the status column (by mouse, by
// calling AdvStringGridButtonClick, by the Delete key or through the row menu), and then checks
// the grid cell, the ResultList record, the saved folder and the requests the site logged. Grid
// row n goes with ResultList[n - 1], so row 1 is "Amber Lane --- Rain Song". Play is observed
// through a file URL handler that records URLs in opened instead of launching anything. Several
// tests hold back or trickle a page so that queued callbacks run while a command is still
// resolving.
constexpr int StatusColumn = 1;
// Milliseconds for each QTRY wait. Held pages use Timeout * 4 (120000 ms), so they never answer
// before a test ends.
constexpr int Timeout = 30000;
// The User-Agent the audio file request must carry. The track page request carries IcsAgent
// instead.
const QByteArray MsieAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
const QByteArray IcsAgent = "Mozilla/4.0 (compatible; ICS)";

// Saved files are named artist__title plus the format's extension. The third track's Cyrillic
// names check that non-ASCII names survive into the file name and the opened URL.
const std::vector<SiteTrack> Tracks = {
    {1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")},
    {2, QStringLiteral("Blue Harbor"), QStringLiteral("Night Drive")},
    {3, QStringLiteral("Алёна Светлова"), QStringLiteral("Песня")},
};

} // namespace

class TestDownloadCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowOnSite> window;
    // File URLs handed to QDesktopServices while a test runs. openFile fills it, and init empties
    // it.
    QList<QUrl> opened;

    T_mainForm &form() { return window->form(); }
    ResultGrid &grid() { return window->grid(); }
    QStringList folderEntries() const { return window->folderEntries(); }
    // A finished row shows "play" with no progress bar. Both checks are needed, because a stopped
    // row keeps its progress bar with empty button text.
    bool rowShowsPlay(int row)
    {
        return grid().buttonText(StatusColumn, row) == QStringLiteral("play") &&
               !grid().hasProgress(StatusColumn, row);
    }
    // A running download shows a progress bar, and the cell's text parses as a number, the
    // percentage.
    bool rowShowsProgress(int row)
    {
        bool number = false;
        grid().cell(StatusColumn, row).toInt(&number);
        return grid().hasProgress(StatusColumn, row) && number;
    }

public Q_SLOTS:
    // Registered by name in initTestCase, so it must stay a slot with this signature.
    void openFile(const QUrl &url) { opened.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        // Called once, before any window or HTTP request exists.
        HttpClient::globalInit();
        // Every file URL opened by the play command lands in openFile instead of an external
        // player.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile");
    }
    // Removes the handler so QDesktopServices does not keep pointing at this object after the run.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init()
    {
        // Each test starts from a new window and site built from the same three tracks.
        window = std::make_unique<WindowOnSite>(Tracks);
        opened.clear();
    }

    void cleanup()
    {
        // The window is destroyed first. The thread count then shows whether its destruction left
        // any download running.
        window.reset();
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    // Each data row pairs a format radio button with the audio path suffix and the expected file
    // name (.mp3 or .m4r).
    void downloadShowsProgressThenPlay_data()
    {
        QTest::addColumn<bool>("mp3");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addRow("mp3") << true << "mp3"
                             << "Amber Lane__Rain Song.mp3";
        QTest::addRow("iPhone") << false << "iphone"
                                << "Amber Lane__Rain Song.m4r";
    }
    void downloadShowsProgressThenPlay()
    {
        QFETCH(bool, mp3);
        QFETCH(QString, format);
        QFETCH(QString, name);
        (mp3 ? form().mp3HTMLRadioButton : form().IphoneHTMLRadioButton)->setChecked(true);
        // Collects row 1's successive percentages and drops repeats. For example, updates 0, 0,
        // 40, 100 leave {0, 40, 100}.
        QList<int> shown;
        connect(grid().model(), &QAbstractItemModel::dataChanged, this, [&] {
            bool number = false;
            const int value = grid().cell(StatusColumn, 1).toInt(&number);
            if (number && (shown.isEmpty() || shown.last() != value))
                shown.append(value);
        });

        // The window must be exposed so that buttonRect and the viewport click map to a real,
        // painted position.
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                          grid().buttonRect(StatusColumn, 1).center());
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);

        // At least one percentage was seen, and the last one reported was 100.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last(), 100);
        // Once finished, the cell's number is cleared and only the play button remains.
        QVERIFY(grid().cell(StatusColumn, 1).isEmpty());
        // After the download, the record holds the resolved audio URL instead of the track page,
        // plus the file name, the folder and no thread.
        const Tmp3 &record = ResultList[0];
        QCOMPARE(record.url, window->site().url(AudioPath(Tracks[0], format)));
        QCOMPARE(record.filename, name);
        QCOMPARE(record.path, window->folder());
        QVERIFY(!record.hThread);
        QCOMPARE(ContentOf(QDir(window->folder()).filePath(name)), silentMp3());
        QCOMPARE(folderEntries(), QStringList{name});

        // The page is fetched once with IcsAgent, and the audio file once with MsieAgent.
        const auto page = window->site().requestsTo(trackPagePath(Tracks[0]));
        QCOMPARE(page.size(), size_t(1));
        QCOMPARE(page[0].header("User-Agent"), IcsAgent);
        const auto file = window->site().requestsTo(AudioPath(Tracks[0], format));
        QCOMPARE(file.size(), size_t(1));
        QCOMPARE(file[0].header("User-Agent"), MsieAgent);
    }

    // With engine 0 and a direct URL, no track page is fetched. The file name is still built from
    // the track's artist and title.
    void recordWithoutTrackPageDownloadsItsUrl()
    {
        ResultList[1].engine = 0;
        ResultList[1].url = window->site().url(QStringLiteral("/blob/3000"));
        form().AdvStringGridButtonClick(StatusColumn, 2);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(2), Timeout);
        QCOMPARE(ResultList[1].filename, QStringLiteral("Blue Harbor__Night Drive.mp3"));
        QVERIFY(window->site().requestsTo(trackPagePath(Tracks[1])).empty());
    }

    // A status of 0 stops the site. Otherwise the track page answers with the given status and
    // body, and "<p>gone" carries no audio link.
    void startFailureKeepsTheButtonAndSaysWhy_data()
    {
        QTest::addColumn<int>("status"); // 0: the site is gone
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("reason");
        QTest::addRow("site unreachable") << 0 << QString() << "connection refused";
        QTest::addRow("error status") << 404 << QString() << "HTTP 404";
        QTest::addRow("no audio link") << 200 << "<p>gone"
                                       << "the track page has no audio link";
    }
    void startFailureKeepsTheButtonAndSaysWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, page);
        QFETCH(QString, reason);
        if (status == 0) {
            window->stopSite();
        } else {
            SiteResponse response = SiteResponse::html(page);
            response.status = status;
            window->site().setResponse(trackPagePath(Tracks[0]), response);
        }

        // The failure is reported by the time the click returns, since every check below runs
        // right after it.
        form().AdvStringGridButtonClick(StatusColumn, 1);
        // The notice names the track as "artist --- title" and appends the reason.
        QCOMPARE(form().NoticeLabel->text(),
                 QStringLiteral("Could not start \"Amber Lane --- Rain Song\": ") + reason);
        QVERIFY(!form().NoticeLabel->isHidden());
        QCOMPARE(grid().buttonText(StatusColumn, 1), QStringLiteral("download"));
        QVERIFY(!grid().hasProgress(StatusColumn, 1));
        QVERIFY(grid().cellDetail(StatusColumn, 1).isEmpty());
        // The record keeps its track page address and gets no file name, so a later press resolves
        // it again.
        QCOMPARE(ResultList[0].url, trackPagePath(Tracks[0]));
        QVERIFY(ResultList[0].filename.isEmpty());
        QVERIFY(NoActiveDownloads());
        QVERIFY(!form().downloads().isUnderWay(1));
        // With the site still up, only the track page request was made and no audio request
        // followed.
        if (window->hasSite())
            QCOMPARE(window->site().requests().size(), size_t(1));
        QVERIFY(folderEntries().isEmpty());
    }

    // Cancelling by the Delete key on the selected row and by the row menu's "Cancel download"
    // must end the same way.
    void lookupIsToldAndCancellable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("Delete") << "Delete";
        QTest::addRow("menu") << "menu";
    }
    void lookupIsToldAndCancellable()
    {
        QFETCH(QString, how);
        // A page held back far longer than the test may take.
        SiteResponse page = SiteResponse::html(trackPageHtml(Tracks[0], window->site().host()));
        page.answerDelay = std::chrono::milliseconds(Timeout * 4);
        window->site().setResponse(trackPagePath(Tracks[0]), page);
        form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&form()));

        QString description;
        DownloadCommands::RowState state = DownloadCommands::RowState::None;
        QStringList actions;
        // This callback runs inside the event loop that the click below keeps turning while it
        // resolves, so it can inspect and cancel the pending row.
        QTimer::singleShot(0, &form(), [&] {
            // The request is out before the row is cancelled.
            QTRY_VERIFY_WITH_TIMEOUT(!window->site().requestsTo(trackPagePath(Tracks[0])).empty(),
                                     Timeout);
            // Model row 0 of the status column is read, which the test treats as grid row 1.
            description = grid()
                              .model()
                              ->index(0, StatusColumn)
                              .data(Qt::AccessibleDescriptionRole)
                              .toString();
            state = form().downloads().rowState(1);
            if (how == QStringLiteral("menu")) {
                // The row menu is expected to offer "Cancel download" while the track is looked
                // up.
                QMenu *menu = RowMenuByKey(form(), 1);
                QVERIFY(menu);
                actions = MenuActionNames(menu);
                QAction *cancel = MenuAction(menu, QStringLiteral("Cancel download"));
                QVERIFY(cancel);
                cancel->trigger();
            } else {
                SelectRow(grid(), 1);
                QTest::keyClick(&grid(), Qt::Key_Delete);
            }
        });

        // This returns only after the callback has cancelled the lookup.
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QCOMPARE(description, QStringLiteral("Looking up the track"));
        QCOMPARE(state, DownloadCommands::RowState::Resolving);
        if (how == QStringLiteral("menu"))
            QVERIFY(actions.contains(QStringLiteral("Cancel download")));
        // Cancelled: nothing to tell, and the row is as it was.
        QVERIFY(form().NoticeLabel->isHidden());
        QCOMPARE(grid().buttonText(StatusColumn, 1), QStringLiteral("download"));
        QVERIFY(!grid().hasProgress(StatusColumn, 1));
        QVERIFY(grid().cellDetail(StatusColumn, 1).isEmpty());
        QVERIFY(NoActiveDownloads());
        // The audio file was never requested, because cancelling stopped the download before it
        // started.
        QVERIFY(window->site().requestsTo(AudioPath(Tracks[0])).empty());

        // Pressed again, the row downloads as usual.
        window->site().removeResponse(trackPagePath(Tracks[0]));
        // With the held response removed, the site serves its usual track page again.
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);
    }

    // Two pending lookups must not block each other. The outer callback runs inside row 1's click
    // and presses row 2. The inner callback runs inside row 2's click, waits there until row 1
    // shows play, and then cancels row 2 so that click can return.
    void aRowDoesNotWaitForAnotherRowsPage()
    {
        // Row 2's page is held back far longer than the test may take.
        SiteResponse held = SiteResponse::html(trackPageHtml(Tracks[1], window->site().host()));
        held.answerDelay = std::chrono::milliseconds(Timeout * 4);
        window->site().setResponse(trackPagePath(Tracks[1]), held);
        bool firstDoneMeanwhile = false;
        QTimer::singleShot(0, &form(), [&] {
            // Row 2 is pressed while row 1's page is looked up; row 1 then
            // finishes while row 2 still waits.
            QTimer::singleShot(0, &form(), [&] {
                QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);
                firstDoneMeanwhile = true;
                // Without this cancel, row 2's click would wait for a page that is held back for
                // four timeouts.
                form().downloads().cancel(2);
            });
            form().AdvStringGridButtonClick(StatusColumn, 2);
        });

        form().AdvStringGridButtonClick(StatusColumn, 1);
        // Row 1 completed while row 2's lookup was still open.
        QVERIFY(firstDoneMeanwhile);
        QCOMPARE(grid().buttonText(StatusColumn, 2), QStringLiteral("download"));
        QVERIFY(!form().downloads().isUnderWay(2));
        // Row 2 never reached its audio file.
        QVERIFY(window->site().requestsTo(AudioPath(Tracks[1])).empty());
    }

    // The track page is read on a thread of its own while the window goes on
    // handling its events.
    void windowHandlesEventsWhileThePageArrives()
    {
        const QString trackPath = trackPagePath(Tracks[0]);
        // The 600 padding spaces, at 100 bytes per 20 ms tick, take at least six ticks (120 ms),
        // which leaves time for the queued callback to run.
        SiteResponse slow = SiteResponse::html(trackPageHtml(Tracks[0], window->site().host()) +
                                               QString(600, u' '));
        slow.bytesPerTick = 100;
        slow.tickDelay = std::chrono::milliseconds(20);
        window->site().setResponse(trackPath, slow);

        bool resolving = false;
        bool ranDuringResolution = false;
        // The flag is true only during the ResolveDownloadUrl call, so ranDuringResolution shows
        // that the call handles events while it waits.
        QTimer::singleShot(0, &form(), [&] { ranDuringResolution = resolving; });
        resolving = true;
        const QString resolved = ResolveDownloadUrl(trackPath, RingtoneFormat::Mp3).url;
        resolving = false;
        QVERIFY(!resolved.isEmpty());
        QVERIFY(ranDuringResolution);
    }

    // A start with no folder throws std::runtime_error out of the click, and the row, the
    // downloads and the site stay untouched.
    void errorBeforeTheStartLeavesTheRowAsItWas()
    {
        // No folder at all: nothing can be made, and the command fails loudly.
        form().SaveAdvDirectoryEdit->lineEdit()->setText(QString());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 form().AdvStringGridButtonClick(StatusColumn, 1));
        QCOMPARE(grid().buttonText(StatusColumn, 1), QStringLiteral("download"));
        QVERIFY(!grid().hasProgress(StatusColumn, 1));
        QVERIFY(NoActiveDownloads());
        QVERIFY(!form().downloads().isUnderWay(1));
        QVERIFY(window->site().requestsTo(AudioPath(Tracks[0], QStringLiteral("mp3"))).empty());

        // With a folder again, the same row downloads: its track page is
        // looked up anew, not the file address of the failed start.
        form().SaveAdvDirectoryEdit->setText(window->folder());
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);
        // Two page requests: one from the failed start and one now. This shows the failed start
        // did not store the file address in the record.
        QCOMPARE(window->site().requestsTo(trackPagePath(Tracks[0])).size(), size_t(2));
    }

    // The 2000 padding spaces, at 200 bytes per 5 ms tick, take at least 50 ms. During that time
    // the queued second click runs inside the first click's resolution.
    void secondClickWhileResolvingStartsNothing()
    {
        // A page arriving in pieces lets the window handle the queued click meanwhile.
        SiteResponse page = SiteResponse::html(trackPageHtml(Tracks[0], window->site().host()) +
                                               QString(2000, u' '));
        page.bytesPerTick = 200;
        page.tickDelay = std::chrono::milliseconds(5);
        window->site().setResponse(trackPagePath(Tracks[0]), page);
        bool secondClickRan = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                form().AdvStringGridButtonClick(StatusColumn, 1);
                secondClickRan = true;
            },
            Qt::QueuedConnection);

        form().AdvStringGridButtonClick(StatusColumn, 1);
        // The second click returned before the first one did.
        QVERIFY(secondClickRan);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);
        // Only one lookup and one file request were made, so the second press started nothing.
        QCOMPARE(window->site().requestsTo(trackPagePath(Tracks[0])).size(), size_t(1));
        QCOMPARE(window->site().requestsTo(AudioPath(Tracks[0], QStringLiteral("mp3"))).size(),
                 size_t(1));
    }

    void parallelDownloadsEndEachOnTheirOwn()
    {
        // Row 1's audio body stalls, so its download stays in progress until it is stopped.
        window->site().setResponse(AudioPath(Tracks[0], QStringLiteral("mp3")), StalledBody());
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsProgress(1), Timeout);
        // A shared pointer keeps the first thread object reachable, so it can be compared and
        // stopped later.
        const std::shared_ptr<TDownloadThread> first = ResultList[0].hThread;
        QVERIFY(first);

        // Started later, finished first: its row completes while the first still runs.
        form().AdvStringGridButtonClick(StatusColumn, 2);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(2), Timeout);
        // A finished row's record drops its thread, while row 1 keeps its own.
        QTRY_VERIFY_WITH_TIMEOUT(!ResultList[1].hThread, Timeout);
        QVERIFY(!first->done.load());
        QCOMPARE(ResultList[0].hThread, first);
        QVERIFY(!form().downloads().isUnderWay(2));
        QVERIFY(form().downloads().isUnderWay(1));

        // No search while a download runs.
        form().LinkAdvEdit->setText(QStringLiteral("amber"));
        form().SearchAdvGlowButtonClick();
        QCOMPARE(window->forms().messageTexts(),
                 QStringList{QStringLiteral("Please wait until all active downloads are done")});
        QVERIFY(window->site().requestsTo(QStringLiteral("/search")).empty());

        // Stopping clears the record's thread. The row keeps its progress bar with empty button
        // text, and only row 2's file is left in the folder.
        form().downloads().stop(*first);
        QVERIFY(!ResultList[0].hThread);
        QVERIFY(grid().hasProgress(StatusColumn, 1));
        QVERIFY(grid().buttonText(StatusColumn, 1).isEmpty());
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("Blue Harbor__Night Drive.mp3")});
        QVERIFY(NoActiveDownloads());
    }

    // The proxy with credentials is used for the track page only. It sees exactly one request,
    // whose target is the page's full URL. The file request reaches the site without
    // Proxy-Authorization or Via headers.
    void fileIsFetchedPastTheConfiguredProxy()
    {
        TestProxy proxy;
        T_settingsForm &settings = window->forms().settings();
        settings.ProxyALCheckBox->setChecked(true);
        settings.ServerALEdit->setText(proxy.server());
        settings.PortALEdit->setText(QString::number(proxy.port()));
        settings.UsernameALEdit->setText(QStringLiteral("user"));
        settings.PasswordALEdit->setText(QStringLiteral("secret"));

        form().AdvStringGridButtonClick(StatusColumn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(1), Timeout);
        const auto viaProxy = proxy.requests();
        QCOMPARE(viaProxy.size(), size_t(1));
        QCOMPARE(viaProxy[0].target, window->site().url(trackPagePath(Tracks[0])).toUtf8());
        const auto file = window->site().requestsTo(AudioPath(Tracks[0], QStringLiteral("mp3")));
        QCOMPARE(file.size(), size_t(1));
        QVERIFY(!file[0].hasHeader("Proxy-Authorization"));
        QVERIFY(!file[0].hasHeader("Via"));
    }

    // A trailing separator on the folder must not change the path that play opens.
    void playOpensTheSavedFile_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addRow("folder as chosen") << "";
        QTest::addRow("folder ending in a separator") << "/";
    }
    void playOpensTheSavedFile()
    {
        QFETCH(QString, suffix);
        form().SaveAdvDirectoryEdit->setText(window->folder() + suffix);
        form().AdvStringGridButtonClick(StatusColumn, 3);
        QTRY_VERIFY_WITH_TIMEOUT(rowShowsPlay(3), Timeout);
        // The first press downloads and opens nothing.
        QVERIFY(opened.isEmpty());

        // The second press, on "play", opens the saved file through the file URL handler, and the
        // button stays "play".
        form().AdvStringGridButtonClick(StatusColumn, 3);
        const QString name = QStringLiteral("Алёна Светлова__Песня.mp3");
        // The path comes from QDir::filePath on the folder without the suffix, so "folder/" and
        // "folder" must give the same URL.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QDir(window->folder()).filePath(name))});
        QVERIFY(QFile::exists(opened[0].toLocalFile()));
        QCOMPARE(grid().buttonText(StatusColumn, 3), QStringLiteral("play"));
    }
};

QTEST_MAIN(TestDownloadCommand)
#include "test_downloadcommand.moc"
