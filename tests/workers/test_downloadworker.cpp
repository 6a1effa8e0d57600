// The download worker against the local site: what lands on disk, what it
// reports, and how failures and cuts leave the folder.
#include "net/httpClient.h"
#include "rules/tracks/downloadPercent.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "workers/downloadSink.h"
#include "workers/downloadUnit.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The row every worker in this file reports under; completed() and failed() accept a run only if
// the sink's set of rows is exactly {Row}.
constexpr int Row = 1;
// Upper bound in milliseconds for every wait below, so a worker that never ends fails its test
// instead of hanging the run.
constexpr int EndTimeout = 30000;
// Default file name; folderEntries() is compared with {Name} to prove that only this file, and no
// temporary one, is left in the folder.
const QString Name = QStringLiteral("Artist__Title.mp3");
// The User-Agent value the single request of downloadWithLength must carry.
const QByteArray MsieAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// Expected body of a blob of the given size: fillerByte at each offset from 0 to size - 1. Tests
// require the saved file to equal it, so a dropped, repeated or shifted chunk shows as a mismatch
// and not only as a wrong length.
QByteArray filler(std::int64_t size)
{
    // Uninitialized skips zero-filling, which is safe only because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (std::int64_t i = 0; i < size; ++i)
        bytes[i] = fillerByte(i);
    return bytes;
}

// Every report the worker hands over, in order: the percentages as the row's
// bar would take them, then the one end.
class RecordingSink final : public DownloadSink
{
public:
    // Keeps a percentage only when it differs from the last kept one, so repeats collapse as they
    // would on the bar. Once an end has arrived, a report is not recorded but sets
    // reportsAfterEnd. A repeat before the end does neither.
    void downloadProgress(std::int32_t row, int percent) override
    {
        rows.insert(row);
        if (!ended() && (shown.isEmpty() || shown.last() != percent))
            shown.append(percent);
        else if (ended())
            reportsAfterEnd = true;
    }
    // Byte counts are ignored; this report only matters for the row check and for the order
    // against the end.
    void downloadReceived(std::int32_t row, std::int64_t, std::int64_t) override
    {
        rows.insert(row);
        reportsAfterEnd = reportsAfterEnd || ended();
    }
    // ends counts both kinds of end, so completed() and failed() can demand exactly one in total.
    void downloadCompleted(std::int32_t row) override
    {
        rows.insert(row);
        ends += 1;
        completed = true;
    }
    // Keeps the failure so tests can check its reason and cancelled flag.
    void downloadFailed(std::int32_t row, const DownloadFailure &reported) override
    {
        rows.insert(row);
        ends += 1;
        failure = reported;
    }

    bool ended() const { return ends > 0; }

    // Percentages in arrival order with repeats removed, e.g. 3, 3, 7 is kept as 3, 7.
    QList<int> shown;
    QSet<std::int32_t> rows;
    int ends = 0;
    bool completed = false;
    bool reportsAfterEnd = false;
    std::optional<DownloadFailure> failure;
};

// One worker for row 1, as the download command sets it up, reporting to a
// recording sink on this thread.
class WorkerRun
{
public:
    // Sets the worker's fields before start(). Events for context, the object handed to the worker
    // as uiContext, pass through handOvers, whose count downloadWithLength compares with the
    // reports.
    WorkerRun(const QString &url, const QString &folder, const QString &name = Name)
    {
        context.installEventFilter(&handOvers);
        worker->url = url;
        worker->path = folder;
        worker->filename = name;
        worker->row = Row;
        worker->uiContext = &context;
        worker->sink = &sink;
        // ended is what waitForEnd() polls; endedAfterChanges records whether exactly one end had
        // reached the sink when onDone ran.
        worker->onDone = [this] {
            // Every report came before the end.
            endedAfterChanges = sink.ends == 1;
            ended = true;
        };
    }

    void start() { worker->Start(); }
    // qWaitFor keeps the event loop running, so reports handed over to context are delivered
    // during the wait; it returns false after EndTimeout.
    bool waitForEnd()
    {
        return QTest::qWaitFor([this] { return ended; }, EndTimeout);
    }

    // A clean completion: completed with no failure, exactly one end, nothing reported after it,
    // and every report under row 1 only.
    bool completed() const
    {
        return sink.completed && !sink.failure && sink.ends == 1 && !sink.reportsAfterEnd &&
               sink.rows == QSet<std::int32_t>{Row};
    }
    // The same conditions as completed(), for the failing end.
    bool failed() const
    {
        return sink.failure && !sink.completed && sink.ends == 1 && !sink.reportsAfterEnd &&
               sink.rows == QSet<std::int32_t>{Row};
    }

    RecordingSink sink;
    HandOverCounter handOvers;
    QObject context;
    // Declared after sink, handOvers and context, so it is destroyed before the objects it points
    // at.
    std::shared_ptr<TDownloadThread> worker = std::make_shared<TDownloadThread>();
    // Refers to sink.shown, which is declared earlier and therefore already built when this
    // reference is bound.
    const QList<int> &shown = sink.shown;
    bool ended = false;
    bool endedAfterChanges = false;
};

// The process's umask for as long as the object lives.
class ScopedUmask
{
public:
    // umask returns the mask it replaces, which the destructor puts back. The mask is
    // process-wide, so files the worker creates on its own thread in this scope get it too.
    // Copying is deleted so that the restore happens only once.
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

// Writes beyond bytes fail with EFBIG, as on a full disk, while the object
// lives; root is not exempt, unlike from permission bits.
class FileSizeLimit
{
public:
    // SIGXFSZ is set to ignored first: by default a write past the limit kills the process, while
    // ignored it makes the write fail with EFBIG. The soft limit is capped at the hard one, which
    // setrlimit would otherwise reject. For example, 65536 under an unlimited hard limit gives
    // 65536. If either getrlimit or setrlimit fails, active() is false and nothing is restored.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limited = m_previous;
        limited.rlim_cur = std::min(bytes, m_previous.rlim_max);
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        // The signal handler is restored even when the limit could not be set.
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace

// init gives each test a fresh site and temporary folder; cleanup drops both and then checks that
// no worker thread is still counted.
class TestDownloadWorker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;
    std::unique_ptr<QTemporaryDir> folder;

    QString target(const QString &name = Name) const { return folder->filePath(name); }
    // Names of what the temporary folder holds, used to prove that no temporary or extra file is
    // left behind.
    QStringList folderEntries() const { return FolderEntries(folder->path()); }

private Q_SLOTS:
    // Runs once before any test, ahead of the first request.
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        // A site with no tracks: these tests use only its blob, status, redirect and loop paths.
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{});
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    void cleanup()
    {
        site.reset();
        folder.reset();
        // Runs after the site and folder are gone, so a test that returns while a worker is still
        // running fails here.
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    void percentValues_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("total");
        // -1 stands for "no value"; percentValues maps std::nullopt to -1 with value_or.
        QTest::addColumn<int>("expected"); // -1: no value
        // An announced total of 500 gives no percentage, while 501 does: 250 of 501 is 49.9
        // percent, rounded to 50.
        QTest::addRow("500 announced gives none") << 250LL << 500LL << -1;
        QTest::addRow("501 announced gives one") << 250LL << 501LL << 50;
        QTest::addRow("unknown length") << 250LL << -1LL << -1;
        // Ties go to the even neighbour: 12.5 becomes 12, 37.5 becomes 38, 62.5 becomes 62 and
        // 87.5 becomes 88.
        QTest::addRow("128 of 1024, half to even down") << 128LL << 1024LL << 12;
        QTest::addRow("384 of 1024, half to even up") << 384LL << 1024LL << 38;
        QTest::addRow("640 of 1024") << 640LL << 1024LL << 62;
        QTest::addRow("896 of 1024") << 896LL << 1024LL << 88;
        QTest::addRow("1024 of 1024") << 1024LL << 1024LL << 100;
        // More bytes than announced give over 100: 2048 of 1024 is reported as 200.
        QTest::addRow("past the announcement, not clamped") << 2048LL << 1024LL << 200;
        // 2^40 bytes of 1000 would be about 1.1e11 percent, beyond an int, so no value comes back.
        QTest::addRow("beyond an int") << (1LL << 40) << 1000LL << -1;
    }
    void percentValues()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, total);
        QFETCH(int, expected);
        const std::optional<int> percent = DownloadPercent(count, total);
        QCOMPARE(percent.value_or(-1), expected);
    }

    void downloadWithLength()
    {
        constexpr int Size = 300000;
        // tick and delay spread the 300000-byte body over many reads, so the checks below get more
        // than ten distinct percentages.
        WorkerRun run(site->url(QStringLiteral("/blob/%1?tick=4096&delay=1").arg(Size)),
                      folder->path());
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.endedAfterChanges);
        QVERIFY(run.completed());
        QVERIFY(run.worker->done.load());
        QVERIFY(run.worker->completedTarget());
        QCOMPARE(ContentOf(target()), filler(Size));
        QCOMPARE(folderEntries(), QStringList{Name});

        // Each value once, rising to 100: at most 101 values, the completion and the end.
        QVERIFY(run.shown.size() > 10);
        // shown already drops repeats, so this equality means that only distinct percentages, plus
        // two more hand-overs, went through context.
        QCOMPARE(run.handOvers.count, run.shown.size() + 2);
        QCOMPARE(run.shown.last(), 100);
        // Strictly rising, so the bar never moves back.
        for (qsizetype i = 1; i < run.shown.size(); ++i)
            QVERIFY(run.shown[i] > run.shown[i - 1]);

        // Looked up by path without its query; exactly one request means the worker did not retry.
        const auto requests = site->requestsTo(QStringLiteral("/blob/%1").arg(Size));
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("User-Agent"), MsieAgent);
        // No proxy is configured for this worker, so no proxy credentials may be sent.
        QVERIFY(!requests[0].hasHeader("Proxy-Authorization"));
    }

    void downloadWithoutLengthKeepsTheBarAtZero()
    {
        // A chunked body announces no length, so DownloadPercent gets a total of -1 and gives no
        // value. The download still completes while the bar never moves.
        WorkerRun run(site->url(QStringLiteral("/blob/60000?chunked=1&tick=4096&delay=1")),
                      folder->path());
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.completed());
        QVERIFY(run.shown.isEmpty());
        QCOMPARE(ContentOf(target()), filler(60000));
    }

    void redirectWithASmallFirstBody()
    {
        // The percentages must come from the final 40000-byte body; the maximum check proves the
        // redirect's own body did not push the bar past 100.
        WorkerRun run(site->url(QStringLiteral("/redirect?to=/blob/40000")), folder->path());
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.completed());
        QCOMPARE(ContentOf(target()), filler(40000));
        QVERIFY(!run.shown.isEmpty());
        QCOMPARE(run.shown.last(), 100);
        QVERIFY(*std::max_element(run.shown.begin(), run.shown.end()) == 100);
    }

    void failureKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        // Each row pairs a site path with the exact reason text. The empty path stands for port 9
        // on the loopback address, where the connection is expected to be refused.
        QTest::addRow("dropped connection") << "/blob/200000?drop=50000"
                                            << "the connection was cut";
        QTest::addRow("error status") << "/status/404"
                                      << "HTTP 404";
        QTest::addRow("redirect loop") << "/loop/0"
                                       << "too many redirects";
        QTest::addRow("unreachable server") << ""
                                            << "connection refused";
    }
    void failureKeepsTheEarlierFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        const QString url =
            target.isEmpty() ? QStringLiteral("http://127.0.0.1:9/x.mp3") : site->url(target);
        {
            // Written and closed in its own scope before the worker starts, so the file exists
            // with known content when the download begins.
            QFile earlier(this->target());
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier download");
        }
        WorkerRun run(url, folder->path());
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.failed());
        QVERIFY(!run.worker->completedTarget());
        // The earlier content is untouched and the folder holds only Name, so a failed download
        // neither replaces the file nor leaves a temporary one.
        QCOMPARE(ContentOf(this->target()), QByteArray("earlier download"));
        QCOMPARE(folderEntries(), QStringList{Name});
        QVERIFY(run.sink.failure);
        QCOMPARE(run.sink.failure->reason, reason);
        // These failures come from the transfer itself, not from Cancel or Disconnect.
        QVERIFY(!run.sink.failure->cancelled);
    }

    void missingFolderSendsNoRequest()
    {
        // A folder below a plain file can never be made.
        QFile blocker(folder->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The target folder would lie under a plain file. Creating it fails with the system text
        // "Not a directory", and the empty request log shows the folder is prepared before any
        // connection is made.
        WorkerRun run(site->url(QStringLiteral("/blob/1000")), blocker.fileName() + "/sub");
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.failed());
        QVERIFY(run.shown.isEmpty());
        QVERIFY(site->requests().empty());
        QVERIFY(run.sink.failure);
        QCOMPARE(run.sink.failure->reason, QStringLiteral("Not a directory"));
    }

    // A full disk or another write error ends the download like any failed
    // one: the bar stays with its last value, no button, the earlier file
    // keeps its content, and the temporary file is gone.
    void writeFailureEndsLikeAFailedDownload_data()
    {
        // Process file-size limit in bytes for the 400000-byte body.
        QTest::addColumn<int>("limit");
        QTest::addRow("no byte fits") << 0;
        QTest::addRow("midway") << 64 * 1024;
        // One byte short, so every write but the very last can succeed.
        QTest::addRow("last byte missing") << 400000 - 1;
    }
    void writeFailureEndsLikeAFailedDownload()
    {
        QFETCH(int, limit);
        {
            QFile earlier(target());
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier download");
        }
        WorkerRun run(site->url(QStringLiteral("/blob/400000?tick=8192")), folder->path());
        bool ended = false;
        {
            // Held only while the worker runs. Even if the QVERIFY inside returns early, the
            // destructor restores the limit and the signal handler, and the result of the wait is
            // checked only after that.
            const FileSizeLimit fileSizeLimit(static_cast<rlim_t>(limit));
            QVERIFY(fileSizeLimit.active());
            run.start();
            ended = run.waitForEnd();
        }
        QVERIFY(ended);
        QVERIFY(run.worker->done.load());
        QVERIFY(run.endedAfterChanges);
        QVERIFY(run.failed());
        QVERIFY(!run.worker->completedTarget());
        QCOMPARE(ContentOf(target()), QByteArray("earlier download"));
        // The worker must have used a temporary file and removed it after the failed write.
        QVERIFY(!run.worker->temporaryName().isEmpty());
        QVERIFY(!QFile::exists(run.worker->temporaryName()));
        QCOMPARE(folderEntries(), QStringList{Name});
        // A write failure ends the download without a second request.
        QCOMPARE(site->requestsTo(QStringLiteral("/blob/400000")).size(), size_t(1));
        QVERIFY(run.sink.failure);
        // The system text for EFBIG.
        QCOMPARE(run.sink.failure->reason, QStringLiteral("File too large"));
    }

    // The saved file is the user's like any other program's: the umask
    // decides who else may read it, so a media server or player can.
    void savedFileFollowsTheUmask_data()
    {
        // The expected mode is 0666 with the mask's bits cleared, e.g. 0666 & ~022 = 0644, and
        // with mask 077 it is 0600.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::addRow("022") << 022 << 0644;
        QTest::addRow("002") << 002 << 0664;
        QTest::addRow("027") << 027 << 0640;
        QTest::addRow("077") << 077 << 0600;
        QTest::addRow("000") << 000 << 0666;
    }
    void savedFileFollowsTheUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        WorkerRun run(site->url(QStringLiteral("/blob/20000")), folder->path());
        bool ended = false;
        {
            // Set before start() and kept until the end, because the file is created on the
            // worker's thread while the mask is in force.
            const ScopedUmask scopedUmask(static_cast<mode_t>(mask));
            run.start();
            ended = run.waitForEnd();
        }
        QVERIFY(ended);
        QVERIFY(run.completed());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target()).constData(), &st), 0);
        // 07777 keeps the permission and special bits and drops the file-type bits of st_mode.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    void disconnectBeforeConnectingHasNoEffect()
    {
        WorkerRun run(site->url(QStringLiteral("/blob/20000")), folder->path());
        // Called before there is any connection to cut, so the transfer that follows must still
        // complete.
        run.worker->Disconnect();
        run.start();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.completed());
        QCOMPARE(ContentOf(target()), filler(20000));
    }

    void disconnectCutsARunningTransfer()
    {
        // 5,000,000 bytes at a slow pace, so the transfer is still running when the first
        // percentage arrives and Disconnect is called.
        WorkerRun run(site->url(QStringLiteral("/blob/5000000?tick=4096&delay=20")),
                      folder->path());
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(!run.shown.isEmpty(), EndTimeout);
        run.worker->Disconnect();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.failed());
        QVERIFY(!run.worker->temporaryName().isEmpty());
        QVERIFY(!QFile::exists(run.worker->temporaryName()));
        // No earlier file exists here, so after the cut the folder must be completely empty.
        QVERIFY(folderEntries().isEmpty());
        QVERIFY(run.sink.failure);
        QVERIFY(run.sink.failure->cancelled);
    }

    // A cancel also ends a transfer that a cut cannot reach: one whose
    // server accepted the connection and answers nothing.
    void cancelEndsAWaitingTransfer()
    {
        WorkerRun run(site->url(QStringLiteral("/blob/100000?stall=0")), folder->path());
        run.start();
        // Gives the worker time to connect to the stalled response before it is cancelled.
        QTest::qWait(200);
        run.worker->Cancel();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.failed());
        QVERIFY(folderEntries().isEmpty());
        QVERIFY(run.sink.failure);
        QVERIFY(run.sink.failure->cancelled);
    }

    void disconnectOfASilentServer()
    {
        WorkerRun run(site->url(QStringLiteral("/blob/100000?stall=2000")), folder->path());
        run.start();
        // Disconnects only once a first percentage has arrived, then requires a failed end and an
        // empty folder.
        QTRY_VERIFY_WITH_TIMEOUT(!run.shown.isEmpty(), EndTimeout);
        run.worker->Disconnect();
        QVERIFY(run.waitForEnd());
        QVERIFY(run.failed());
        QVERIFY(folderEntries().isEmpty());
    }

    void sameNameTwiceLastToFinishWins()
    {
        // Both workers write the same Name into the same folder. The slow one starts first and has
        // reported before the fast one starts.
        WorkerRun slow(site->url(QStringLiteral("/blob/120000?tick=8192&delay=30")),
                       folder->path());
        WorkerRun fast(site->url(QStringLiteral("/blob/3000")), folder->path());
        slow.start();
        QTRY_VERIFY_WITH_TIMEOUT(!slow.shown.isEmpty(), EndTimeout);
        fast.start();
        QVERIFY(fast.waitForEnd());
        QVERIFY(fast.completed());
        QCOMPARE(ContentOf(target()), filler(3000));
        // The fast one has finished and its content is in place while the slow one is still
        // running.
        QVERIFY(!slow.ended);
        QVERIFY(slow.waitForEnd());
        QVERIFY(slow.completed());
        // The slow one finishes last and replaces the file; a single entry remains, with no
        // leftover temporary.
        QCOMPARE(ContentOf(target()), filler(120000));
        QCOMPARE(folderEntries(), QStringList{Name});
    }
};

QTEST_MAIN(TestDownloadWorker)
#include "test_downloadworker.moc"
