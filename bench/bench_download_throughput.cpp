// One large file from the local site to disk by a download worker, against
// `curl -o` of the same address, and the worker's peak resident memory for a
// large and a small file. The site runs in this process; each download runs
// in a child process of its own so that its memory and time are its own.
#include "net/httpClient.h"
#include "testsite/testSite.h"
#include "ui/commands/gridDownloadSink.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 LargeSize = qint64(1) << 30;  // 1 GiB
constexpr qint64 SmallSize = qint64(16) << 20; // 16 MiB
// Each round runs the worker once and curl once, so five rounds give five timings for each side.
constexpr int Rounds = 5;
const QString FetchOption = QStringLiteral("--fetch");

// Holds one child's report: the time from Start to the end of the event loop, and the peak
// resident size in kilobytes as getrusage reports it on Linux.
struct Measure
{
    double seconds = 0;
    long peakKb = 0;
};

// Sorts a copy and takes the upper middle value; with five rounds that is the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Child: one worker, as the download command sets it up, into folder/name.
int fetch(int argc, char *argv[])
{
    // Set before QApplication is built, so the child needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpClient::globalInit();
    const QStringList args = QCoreApplication::arguments();
    ResultGrid grid;
    // Row 1 holds the progress bar that the sink updates; a 0 to 100 range matches the grid's
    // progress cells.
    grid.setRowCount(2);
    grid.addProgress(1, 1, 0, 100);
    QObject context;
    GridDownloadSink sink(&grid);

    TDownloadThread worker;
    worker.url = args.at(2);
    worker.path = args.at(3);
    worker.filename = QStringLiteral("file.mp3");
    worker.row = 1;
    worker.uiContext = &context;
    worker.sink = &sink;
    // Quitting here makes exec return when the worker ends, so the timer spans only the download
    // and not process start-up.
    worker.onDone = [] { QCoreApplication::quit(); };

    QElapsedTimer timer;
    timer.start();
    worker.Start();
    QApplication::exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Joins the worker thread before its completion and the memory figures are read.
    worker.WaitFor();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const bool complete = worker.completedTarget();
    // Prints three space-separated fields, which runBelvox splits and checks for a count of
    // exactly three.
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, complete ? 1 : 0);
    return complete ? 0 : 1;
}

// Runs this same executable with the fetch option, so the resident memory measured belongs to that
// one download alone. Any failure ends the whole benchmark.
Measure runBelvox(const QString &url, const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {FetchOption, url, folder});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    // The file is removed after every round, so each round writes a new file and the files do not
    // pile up.
    QFile::remove(QDir(folder).filePath(QStringLiteral("file.mp3")));
    if (child.exitCode() != 0 || fields.size() != 3) {
        std::fprintf(stderr, "the download failed\n");
        std::exit(1);
    }
    return {fields[0].toDouble(), fields[1].toLong()};
}

double runCurl(const QString &url, const QString &folder)
{
    const QString target = QDir(folder).filePath(QStringLiteral("curl.bin"));
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), target,
                QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
    curl.waitForFinished(-1);
    QFile::remove(target);
    if (curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return curl.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    // The child mode needs the option, the address and the folder after the program name.
    if (argc >= 4 && QString::fromLocal8Bit(argv[1]) == FetchOption)
        return fetch(argc, argv);

    QCoreApplication app(argc, argv);
    // The site has no tracks, and only its /blob addresses are used. Each address carries a byte
    // count, for example /blob/1073741824 for the large file.
    TestSite site(std::vector<SiteTrack>{});
    // The folder is created under the working directory, so both sides write to that directory's
    // disk.
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("bench-download-XXXXXX")));
    if (!folder.isValid())
        return 1;
    const QString large = site.url(QStringLiteral("/blob/%1").arg(LargeSize));
    const QString small = site.url(QStringLiteral("/blob/%1").arg(SmallSize));

    std::vector<double> belvoxSeconds;
    std::vector<double> curlSeconds;
    long largePeakKb = 0;
    for (int round = 0; round < Rounds; ++round) {
        const Measure measure = runBelvox(large, folder.path());
        belvoxSeconds.push_back(measure.seconds);
        // The peak kept is the largest over all rounds, while the times use the median.
        largePeakKb = std::max(largePeakKb, measure.peakKb);
        curlSeconds.push_back(runCurl(large, folder.path()));
    }
    // The small file is fetched once, only for its memory figure.
    const Measure smallMeasure = runBelvox(small, folder.path());

    const double belvox = median(belvoxSeconds);
    const double curl = median(curlSeconds);
    // 1 GiB is 1024 MiB, so 2 s gives 512 MiB/s.
    std::printf("1 GiB to disk, median of %d: worker %.3f s (%.0f MiB/s), curl -o %.3f s "
                "(%.0f MiB/s)\n",
                Rounds, belvox, 1024 / belvox, curl, 1024 / curl);
    std::printf("ratio worker / curl: %.3f (goal: at most 1.05)\n", belvox / curl);
    std::printf("peak resident memory of the downloading process: 1 GiB file %.1f MB, "
                "16 MiB file %.1f MB (goal: under 100 MB)\n",
                double(largePeakKb) / 1024, double(smallMeasure.peakKb) / 1024);
    return 0;
}
