// Fifty downloads started within one second from the local site, at full
// speed, in the offscreen main window: the UI thread's longest stall, the peak
// resident memory, and the download threads left once the last one has ended.
// The site runs in a child process, so its memory is not counted.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "ui/commands/downloadCommands.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/messageBox.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Downloads = 50;
constexpr int StartSpacingMs = 1000 / Downloads; // all fifty within one second
constexpr int FramesPerSecond = 38;
constexpr int DefaultSeconds = 20; // as long as the demo site's files; longer ones overlap more
constexpr int StatusColumn = 1;

// Serves tracks until SIGTERM; the site's root goes through the pipe.
[[noreturn]] void serveSite(const std::vector<SiteTrack> &tracks, int audioSeconds, int rootPipe)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    {
        TestSite site(tracks);
        site.setAudioPace(AudioPace{FramesPerSecond * audioSeconds, 0, {}});
        const QByteArray root = site.root().toUtf8() + '\n';
        if (write(rootPipe, root.constData(), size_t(root.size())) != root.size())
            _exit(1);
        close(rootPipe);
        int received = 0;
        sigwait(&stop, &received);
    }
    _exit(0);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // bench_download_fifty [seconds of audio per file]
    const int audioSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSeconds;
    std::vector<SiteTrack> tracks;
    for (int i = 1; i <= Downloads; ++i)
        tracks.push_back(
            {i, QStringLiteral("Artist %1").arg(i), QStringLiteral("Title %1").arg(i)});
    // Forked before any thread of this process exists.
    int rootPipe[2];
    if (pipe(rootPipe) != 0)
        return 1;
    const pid_t siteProcess = fork();
    if (siteProcess < 0)
        return 1;
    if (siteProcess == 0) {
        close(rootPipe[0]);
        serveSite(tracks, audioSeconds, rootPipe[1]);
    }
    close(rootPipe[1]);
    QByteArray root;
    char c = 0;
    while (read(rootPipe[0], &c, 1) == 1 && c != '\n')
        root.append(c);
    close(rootPipe[0]);
    if (root.isEmpty())
        return 1;

    QApplication app(argc, argv);
    HttpClient::globalInit();
    MessageBox::setResponder([](MessageBox::Kind, const QString &) { return true; });

    qputenv("BELVOX_SITE", root);
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("bench-fifty-XXXXXX")));
    if (!folder.isValid())
        return 1;

    auto mainForm = std::make_unique<T_mainForm>();
    auto settingsForm = std::make_unique<T_settingsForm>(mainForm.get());
    auto waitForm = std::make_unique<T_waitForm>(mainForm.get());
    mainForm->show();
    QCoreApplication::processEvents();
    mainForm->SaveAdvDirectoryEdit->setText(folder.path());
    ResultList = RecordsFor(tracks);
    mainForm->ShowResults();
    ResultGrid &grid = *mainForm->AdvStringGrid;
    const int threadsBefore = threadsOfProcess();

    // The stall probe: a 1 ms timer whose longest gap between two ticks is kept.
    QObject context;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &context, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    int started = 0;
    int mostRunning = 0;
    QTimer starter;
    starter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&starter, &QTimer::timeout, &context, [&] {
        if (started == Downloads) {
            starter.stop();
            return;
        }
        ++started;
        mainForm->AdvStringGridButtonClick(StatusColumn, started);
    });
    QTimer finished;
    qint64 startsEndedAt = 0;
    QObject::connect(&finished, &QTimer::timeout, &context, [&] {
        mostRunning = std::max(mostRunning, TDownloadThread::RunningThreads());
        if (started == Downloads && startsEndedAt == 0)
            startsEndedAt = clock.nsecsElapsed();
        int played = 0;
        for (int row = 1; row <= Downloads; ++row)
            played += grid.buttonText(StatusColumn, row) == QStringLiteral("play") ? 1 : 0;
        if (played == Downloads && NoActiveDownloads())
            QCoreApplication::quit();
    });

    clock.start();
    probe.start();
    starter.start(StartSpacingMs);
    finished.start(5);
    QApplication::exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const int workersLeft = TDownloadThread::RunningThreads();
    const int threadsAfter = threadsOfProcess();
    kill(siteProcess, SIGTERM);
    waitpid(siteProcess, nullptr, 0);

    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("%d downloads (%.0f KiB each) started within %.2f s, all complete in %.2f s\n",
                Downloads, double(bytes) / Downloads / 1024.0, double(startsEndedAt) / 1e9,
                seconds);
    std::printf("at most %d download threads at once\n", mostRunning);
    std::printf("longest UI stall: %.1f ms (goal: at most 50 ms)\n", double(longestGap) / 1e6);
    std::printf("peak resident memory: %.1f MiB (goal: at most 150 MB)\n", peakResidentMiB());
    std::printf("download threads left after the last one ended: %d; process threads %d before, "
                "%d after (goal: no worker left)\n",
                workersLeft, threadsBefore, threadsAfter);
    return workersLeft == 0 ? 0 : 1;
}
