// Fifty downloads started within one second from the local site, paced so
// that each file takes seconds to arrive and all fifty arrive at the same
// time, in the offscreen main window: how many were received at once, the UI
// thread's longest stall, the peak resident memory, and the download threads
// left once the last one has ended. The site runs in a child process, so its
// memory and threads are not counted.
#include "bench/benchConditions.h"
#include "bench/downloadBenchWindow.h"
#include "bench/stallProbe.h"
#include "net/httpClient.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "workers/downloadUnit.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Downloads = 50;
constexpr int StartSpacingMs = 1000 / Downloads; // all fifty within one second
constexpr int TickBytes = 16 * 1024;
constexpr std::chrono::milliseconds TickDelay{50};
constexpr int DefaultSeconds = 8; // long enough that the last start comes well before the first end
// Every download and a few track pages served at once, none waiting for a worker.
constexpr int DefaultSiteWorkers = Downloads + 14;

struct SitePlan
{
    std::vector<SiteTrack> tracks;
    std::int64_t fileBytes = 0;
    int workers = DefaultSiteWorkers;
};

// Serves the plan's files, paced, until SIGTERM; the site's root goes through the pipe.
[[noreturn]] void serveSite(const SitePlan &plan, int rootPipe)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    {
        TestSite site(plan.tracks, 0, plan.workers);
        SiteResponse file = SiteResponse::generated(plan.fileBytes);
        file.contentType = "audio/mpeg";
        file.bytesPerTick = TickBytes;
        file.tickDelay = TickDelay;
        for (const SiteTrack &track : plan.tracks)
            site.setResponse(AudioPath(track), file);
        const QByteArray root = site.root().toUtf8() + '\n';
        if (write(rootPipe, root.constData(), size_t(root.size())) != root.size())
            _exit(1);
        close(rootPipe);
        int received = 0;
        sigwait(&stop, &received);
    }
    _exit(0);
}

// Forked before any thread of this process exists; the site's root, or empty.
QByteArray startSiteProcess(const SitePlan &plan, pid_t &process)
{
    int rootPipe[2];
    if (pipe(rootPipe) != 0)
        return {};
    process = fork();
    if (process < 0)
        return {};
    if (process == 0) {
        close(rootPipe[0]);
        serveSite(plan, rootPipe[1]);
    }
    close(rootPipe[1]);
    QByteArray root;
    char c = 0;
    while (read(rootPipe[0], &c, 1) == 1 && c != '\n')
        root.append(c);
    close(rootPipe[0]);
    return root;
}

int threadsOfProcess()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char *argv[])
{
    UseOffscreenUnlessSet();
    // bench_download_fifty [seconds each file takes to arrive] [site workers]
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSeconds;
    SitePlan plan;
    plan.tracks = BenchTracks(Downloads);
    plan.fileBytes = std::int64_t(TickBytes) * (seconds * 1000 / TickDelay.count());
    plan.workers = argc > 2 ? std::max(1, std::atoi(argv[2])) : DefaultSiteWorkers;
    pid_t siteProcess = -1;
    const QByteArray root = startSiteProcess(plan, siteProcess);
    if (root.isEmpty())
        return 1;

    QApplication app(argc, argv);
    HttpClient::globalInit();
    qputenv("BELVOX_SITE", root);
    int status = 1;
    {
        DownloadBenchWindow window(QStringLiteral("bench-fifty"), plan.tracks);
        if (!window.valid())
            return 1;
        const int threadsBefore = threadsOfProcess();
        StallProbe probe;
        QObject context;

        int started = 0;
        QTimer starter;
        starter.setTimerType(Qt::PreciseTimer);
        QObject::connect(&starter, &QTimer::timeout, &context, [&] {
            if (started == Downloads) {
                starter.stop();
                return;
            }
            ++started;
            window.clickDownload(started);
        });
        int mostThreads = 0;
        int mostReceiving = 0;
        qint64 startsEndedAt = 0;
        probe.start();
        starter.start(StartSpacingMs);
        window.runUntilAllDone(5, [&] {
            mostThreads = std::max(mostThreads, TDownloadThread::RunningThreads());
            mostReceiving = std::max(mostReceiving, window.rowsReceiving());
            if (started == Downloads && startsEndedAt == 0)
                startsEndedAt = probe.elapsedNanoseconds();
        });
        probe.stopBaseline();
        const double elapsed = probe.elapsedSeconds();
        const int workersLeft = TDownloadThread::RunningThreads();
        const int threadsAfter = threadsOfProcess();

        PrintBenchConditions();
        std::printf("site: %d workers; each file %lld KiB, sent %d KiB every %lld ms (%.1f s "
                    "per file)\n",
                    plan.workers, static_cast<long long>(plan.fileBytes / 1024), TickBytes / 1024,
                    static_cast<long long>(TickDelay.count()),
                    double(plan.fileBytes) / TickBytes * double(TickDelay.count()) / 1000.0);
        std::printf("%d downloads (%.0f KiB saved each) started within %.2f s, all complete in "
                    "%.2f s\n",
                    Downloads, double(window.bytesSaved()) / Downloads / 1024.0,
                    double(startsEndedAt) / 1e9, elapsed);
        std::printf("at most %d files arriving at once (bar between 1 and 99 %%), %d download "
                    "threads at once%s\n",
                    mostReceiving, mostThreads,
                    mostReceiving == Downloads ? ": all fifty ran at once" : "");
        probe.print(50);
        std::printf("peak resident memory: %.1f MiB (goal: at most 150 MB)\n", peakResidentMiB());
        std::printf("download threads left after the last one ended: %d; process threads %d "
                    "before, %d after (goal: no worker left)\n",
                    workersLeft, threadsBefore, threadsAfter);
        status = workersLeft == 0 ? 0 : 1;
    }
    kill(siteProcess, SIGTERM);
    waitpid(siteProcess, nullptr, 0);
    return status;
}
