// Closing the main window while downloads run, offscreen, against the local site.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/siteRecords.h"
#include "tests/support/windowOnSite.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"
#include "ui/commands/closeSequence.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/apiAudikoGet.h"
#include "workers/downloadUnit.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int StatusColumn = 1;
constexpr int Timeout = 30000;

const std::vector<SiteTrack> Tracks = {
    {1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")},
    {2, QStringLiteral("Blue Harbor"), QStringLiteral("Night Drive")},
    {3, QStringLiteral("Crystal Rivers"), QStringLiteral("Dawn")},
    {4, QStringLiteral("Daniel Moore"), QStringLiteral("Echo")},
};

QString savedName(const SiteTrack &track)
{
    return track.artist + "__" + track.title + ".mp3";
}

// Several megabytes at a slow steady pace: a download that runs for the whole test.
SiteResponse slowBody()
{
    SiteResponse response = SiteResponse::generated(8'000'000);
    response.bytesPerTick = 4096;
    response.tickDelay = std::chrono::milliseconds(20);
    return response;
}

// Many tracks that all answer the query "song", a few to a page.
std::vector<SiteTrack> songs(int count)
{
    std::vector<SiteTrack> list;
    for (int i = 1; i <= count; ++i)
        list.push_back({i, QStringLiteral("Band %1").arg(i), QStringLiteral("Song %1").arg(i)});
    return list;
}

// A result page of bare rows, each only a link: as many records as fit into a
// few megabytes, so that parsing it takes a while.
QString compactResultPage(int rows)
{
    const QString row = QStringLiteral("<td class=\"number\"><a href=\"/r\">t</a>\n");
    QString html;
    html.reserve(row.size() * rows + 64);
    html += QStringLiteral("<html><body><table>\n");
    for (int i = 0; i < rows; ++i)
        html += row;
    return html + QStringLiteral("</table></body></html>\n");
}

} // namespace

class TestClose : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowOnSite> window;

    T_mainForm &form() { return window->form(); }
    ResultGrid &grid() { return window->grid(); }
    QStringList folderEntries() const { return window->folderEntries(); }
    int shownPercent(int row)
    {
        bool number = false;
        const int value = grid().cell(StatusColumn, row).toInt(&number);
        return number ? value : -1;
    }
    void startAndWaitForProgress(int row)
    {
        form().AdvStringGridButtonClick(StatusColumn, row);
        QTRY_VERIFY_WITH_TIMEOUT(shownPercent(row) >= 0, Timeout);
    }
    void downloadCompletely(int row)
    {
        form().AdvStringGridButtonClick(StatusColumn, row);
        QTRY_COMPARE_WITH_TIMEOUT(grid().buttonText(StatusColumn, row), QStringLiteral("play"),
                                  Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!ResultList[size_t(row - 1)].hThread, Timeout);
    }
    QStringList confirmations() const
    {
        QStringList texts;
        for (const auto &message : window->forms().messages) {
            if (message.first == MessageBox::Kind::Confirmation)
                texts << message.second;
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HttpClient::globalInit();
        // Each test closes the main window; the test run goes on.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    // As the application's exit does: no search thread outlives the run.
    void cleanupTestCase() { TapiAudikoGetThread::StopAllAndWait(); }

    void init()
    {
        window = std::make_unique<WindowOnSite>(Tracks);
        QVERIFY(window->show());
    }

    void cleanup()
    {
        window.reset();
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    void withoutActiveDownloadsClosesAtOnce()
    {
        downloadCompletely(3);
        QVERIFY(form().close());
        QVERIFY(!form().isVisible());
        QVERIFY(window->forms().messages.isEmpty());
        QCOMPARE(folderEntries(), QStringList{savedName(Tracks[2])});
    }

    void cancelLeavesDownloadsRunning()
    {
        window->site().setResponse(AudioPath(Tracks[0]), slowBody());
        window->site().setResponse(AudioPath(Tracks[1]), slowBody());
        startAndWaitForProgress(1);
        startAndWaitForProgress(2);
        window->forms().confirmAnswer = false;

        QVERIFY(!form().close());
        QCOMPARE(confirmations(), QStringList{QString::fromLatin1(CloseConfirmationText)});
        QVERIFY(form().isVisible());
        QVERIFY(!window->forms().wait().isVisible());
        QVERIFY(ResultList[0].hThread && ResultList[1].hThread);

        const int first = shownPercent(1);
        const int second = shownPercent(2);
        QTRY_VERIFY_WITH_TIMEOUT(shownPercent(1) > first && shownPercent(2) > second, Timeout);
    }

    void okStopsEveryDownloadAndDeletesWhatItWrote()
    {
        downloadCompletely(3);
        window->site().setResponse(AudioPath(Tracks[0]), StalledBody());
        window->site().setResponse(AudioPath(Tracks[1]), slowBody());
        startAndWaitForProgress(1);
        startAndWaitForProgress(2);
        const QString partial1 =
            ResultList[0].hThread ? ResultList[0].hThread->temporaryName() : "";
        QVERIFY(QFile::exists(partial1));

        // Runs inside the close: the wait window is up, and a second close asks nothing.
        bool waitWindowShown = false;
        QTimer::singleShot(0, &form(), [&] {
            waitWindowShown = window->forms().wait().isVisible();
            form().close();
        });

        QVERIFY(form().close());
        QVERIFY(waitWindowShown);
        QCOMPARE(confirmations().size(), 1);
        QVERIFY(!form().isVisible());
        QVERIFY(!window->forms().wait().isVisible());
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
        QVERIFY(!QFile::exists(partial1));
        // The download that had completed keeps its file.
        QCOMPARE(folderEntries(), QStringList{savedName(Tracks[2])});
        QVERIFY(grid().hasProgress(StatusColumn, 1));
        QVERIFY(grid().hasProgress(StatusColumn, 2));
        QTRY_VERIFY_WITH_TIMEOUT(NoActiveDownloads(), Timeout);

        // Nothing starts once the window has closed.
        window->site().clearRequests();
        form().AdvStringGridButtonClick(StatusColumn, 4);
        QCOMPARE(grid().buttonText(StatusColumn, 4), QStringLiteral("download"));
        QVERIFY(window->site().requests().empty());
        QVERIFY(NoActiveDownloads());
    }

    void downloadCompletingDuringThePauseIsDeletedToo()
    {
        // Done within the half second the close waits before it cuts.
        SiteResponse shortBody = SiteResponse::generated(20000);
        shortBody.bytesPerTick = 10000;
        shortBody.tickDelay = std::chrono::milliseconds(100);
        window->site().setResponse(AudioPath(Tracks[0]), shortBody);
        form().AdvStringGridButtonClick(StatusColumn, 1);
        QVERIFY(ResultList[0].hThread);

        QVERIFY(form().close());
        QCOMPARE(confirmations().size(), 1);
        QVERIFY(folderEntries().isEmpty());
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    // The search worker appends to the list until it reports its end; a close
    // in between must not read the list (a ThreadSanitizer build of this test
    // reports the race if it does, a plain build may crash).
    void closeDuringASearchLeavesTheListToTheWorker_data()
    {
        QTest::addColumn<bool>("largePage");
        QTest::addRow("result pages still arriving") << false;
        QTest::addRow("a large page being parsed") << true;
    }
    void closeDuringASearchLeavesTheListToTheWorker()
    {
        QFETCH(bool, largePage);
        QString query;
        QString watchedPath; // the close comes once this has been asked for
        size_t watchedCount = 0;
        size_t expectedRecords = 0;
        if (largePage) {
            // Three rows, then one page of bare rows just under the page size limit.
            constexpr int LargeRows = 200000;
            query = QStringLiteral("large");
            window->site().setResponse(QStringLiteral("/search?q=large"),
                                       SiteResponse::html(endlessPageHtml(1, 3, 2)));
            window->site().setResponse(QStringLiteral("/endless?rows=3&last=2&page=2"),
                                       SiteResponse::html(compactResultPage(LargeRows)));
            watchedPath = QStringLiteral("/endless");
            watchedCount = 1;
            expectedRecords = 3 + LargeRows;
        } else {
            // Twenty slow pages of three: the close comes after the second.
            window->site().setTracks(songs(60));
            window->site().setPageSize(3);
            window->site().setPagePace({256, std::chrono::milliseconds(10)});
            query = QStringLiteral("song");
            watchedPath = QStringLiteral("/search");
            watchedCount = 3;
            expectedRecords = 60;
        }

        bool closed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &form(), [&] {
            if (window->site().requestsTo(watchedPath).size() < watchedCount)
                return;
            poll.stop();
            QVERIFY(form().isSearching());
            closed = form().close();
        });
        poll.start(2);
        form().LinkAdvEdit->setText(query);
        form().SearchAdvGlowButtonClick();

        QVERIFY(closed);
        QVERIFY(!form().isVisible());
        QVERIFY(window->forms().messages.isEmpty());
        // The list is the worker's until it reports its end.
        QTRY_VERIFY_WITH_TIMEOUT(SearchDone.load(std::memory_order_acquire), Timeout * 4);
        QVERIFY(!form().isSearching());
        QCOMPARE(ResultList.size(), expectedRecords);
    }

    void closeWhileResolvingStartsNoDownload()
    {
        // The page arrives in pieces; the close comes in between them.
        SiteResponse page = SiteResponse::html(trackPageHtml(Tracks[0], window->site().host()) +
                                               QString(2000, u' '));
        page.bytesPerTick = 200;
        page.tickDelay = std::chrono::milliseconds(5);
        window->site().setResponse(trackPagePath(Tracks[0]), page);
        bool closed = false;
        QTimer::singleShot(0, &form(), [&] { closed = form().close(); });

        form().AdvStringGridButtonClick(StatusColumn, 1);
        QVERIFY(closed);
        QVERIFY(window->forms().messages.isEmpty());
        QVERIFY(NoActiveDownloads());
        QCOMPARE(grid().buttonText(StatusColumn, 1), QStringLiteral("download"));
        QVERIFY(window->site().requestsTo(AudioPath(Tracks[0])).empty());
        QVERIFY(folderEntries().isEmpty());
    }
};

QTEST_MAIN(TestClose)
#include "test_close.moc"
