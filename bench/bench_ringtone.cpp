// The ringtone maker on a five-minute 44.1 kHz stereo mp3 (pink noise at
// 192 kbit/s CBR, made here with gst-launch-1.0): the waveform's peaks of the
// whole track, and a 30 s ringtone from 2:00 with the default fades and
// levelling, as .m4r and as .mp3 (belvox-cli make). Each runs in a process of
// its own, whose wall time and peak RSS are taken, and is set against a bare
// gst-launch-1.0 pipeline doing the same decoding and encoding (for the
// ringtones: a 30 s mp3 of the same kind, decoded and encoded whole). Both
// times include the start of a process and GStreamer's plugin registry, read
// from the user's cache, which is built once beforehand. The cpu column (user
// and system time) says what a run costs on an idle machine; the wall time
// depends on what else the machine runs, which the load average shows.
#include "media/waveformPeaks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Runs = 3;
const QString CliProgram = QStringLiteral(BELVOX_CLI_PROGRAM);

struct ChildRun
{
    double wallMs = -1;
    double cpuMs = -1; // user and system: what the work costs on an idle machine
    long maxRssKb = 0;
    int status = -1;
};

// Runs a program to its end with its output thrown away: wall time and peak
// resident memory, as the kernel counts them for that child alone.
ChildRun runChild(const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout); // the child must not write the parent's buffered lines again
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The median run by time, with the highest peak memory of all runs.
ChildRun measure(const QStringList &arguments)
{
    std::vector<ChildRun> runs;
    for (int i = 0; i < Runs; ++i)
        runs.push_back(runChild(arguments));
    long rss = 0;
    for (const ChildRun &run : runs) {
        rss = std::max(rss, run.maxRssKb);
        if (run.status != 0)
            return run;
    }
    std::sort(runs.begin(), runs.end(),
              [](const ChildRun &a, const ChildRun &b) { return a.wallMs < b.wallMs; });
    ChildRun median = runs[runs.size() / 2];
    median.maxRssKb = rss;
    return median;
}

QStringList gstLaunch(const QString &pipeline)
{
    return QStringList{QStringLiteral("gst-launch-1.0"), QStringLiteral("-q")} +
           pipeline.split(u' ', Qt::SkipEmptyParts);
}

bool makeTrack(const QString &path, int seconds)
{
    return runChild(gstLaunch(QStringLiteral("audiotestsrc wave=pink-noise volume=0.4 "
                                             "samplesperbuffer=4410 num-buffers=%1 ! "
                                             "audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                                             "lamemp3enc target=bitrate bitrate=192 cbr=true ! "
                                             "id3v2mux ! filesink location=%2")
                                  .arg(seconds * 10)
                                  .arg(path)))
               .status == 0;
}

// The value after the colon of the first line starting with prefix.
QString readFirstLine(const char *path, const char *prefix)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Files under /proc have no size: read them to their end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return QString::fromLocal8Bit(line.mid(line.indexOf(':') + 1)).trimmed();
    }
    return QStringLiteral("?");
}

QString gstVersion()
{
    QProcess process;
    process.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("--version")});
    if (!process.waitForFinished(10000))
        return QStringLiteral("gst-launch-1.0 of unknown version");
    return QString::fromLocal8Bit(process.readAllStandardOutput()).section(u'\n', 0, 0);
}

void report(const char *what, const ChildRun &ours, const ChildRun &bare, double goalMs)
{
    std::printf("%-30s %6.0f ms wall, %6.0f ms cpu (goal <= %.0f ms) peak RSS %5.1f MB | "
                "gst-launch %6.0f ms wall, %6.0f ms cpu, %5.1f MB | ratio wall %.2f, cpu %.2f\n",
                what, ours.wallMs, ours.cpuMs, goalMs, double(ours.maxRssKb) / 1024, bare.wallMs,
                bare.cpuMs, double(bare.maxRssKb) / 1024, ours.wallMs / bare.wallMs,
                ours.cpuMs / bare.cpuMs);
}

// The child that computes the waveform: its own time, printed on stderr.
int waveformChild(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const auto result = WaveformPeaks::scan(path, {}, nullptr);
    std::fprintf(stderr, "  (inside: %zu peaks in %.0f ms)\n", result.peaks.size(),
                 double(timer.nsecsElapsed()) / 1e6);
    return result.ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == u"--waveform")
        return waveformChild(arguments[2]);

    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("five-minutes.mp3"));
    const QString excerpt = dir.filePath(QStringLiteral("excerpt.mp3"));
    if (!makeTrack(track, 300) || !makeTrack(excerpt, 30)) {
        std::fprintf(stderr, "gst-launch-1.0 could not make the test tracks\n");
        return 1;
    }
    runChild(QStringList{QStringLiteral("gst-inspect-1.0"), QStringLiteral("lamemp3enc")});

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("bench_ringtone: %s, %ld cores online, load %.2f %.2f %.2f, %s; %s;\n"
                "  input %.1f MB five-minute 44.1 kHz stereo mp3 (192 kbit/s CBR pink noise); "
                "median of %d runs, highest RSS\n",
                qPrintable(readFirstLine("/proc/cpuinfo", "model name")),
                sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2],
                qPrintable(QSysInfo::prettyProductName()), qPrintable(gstVersion()),
                double(QFile(track).size()) / 1e6, Runs);

    const QString decode =
        QStringLiteral("filesrc location=%1 ! decodebin ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=F32LE,rate=44100,channels=2 !");
    const ChildRun startup = measure(gstLaunch(QStringLiteral("fakesrc num-buffers=1 ! fakesink")));
    std::printf("  (a gst-launch-1.0 that does nothing: %.0f ms, %.1f MB)\n", startup.wallMs,
                double(startup.maxRssKb) / 1024);

    const ChildRun waveform =
        measure(QStringList{arguments[0], QStringLiteral("--waveform"), track});
    const ChildRun bareDecode = measure(gstLaunch(decode.arg(track) + QStringLiteral(" fakesink")));
    report("waveform of 5 min", waveform, bareDecode, 1500);
    // decodebin alone picks libav's mp3 decoder; the media library prefers
    // mpg123's. The same comparison with mpg123 named in the bare pipeline:
    const ChildRun bareMpg123 = measure(
        gstLaunch(QStringLiteral("filesrc location=%1 ! mpegaudioparse ! mpg123audiodec ! "
                                 "audioconvert ! audioresample ! "
                                 "audio/x-raw,format=F32LE,rate=44100,channels=2 ! fakesink")
                      .arg(track)));
    report("  against bare mpg123", waveform, bareMpg123, 1500);

    const QString out = dir.filePath(QStringLiteral("out"));
    struct Format
    {
        const char *name;
        const char *encode;
    } formats[] = {
        {"m4r", "audioconvert ! avenc_aac bitrate=192000 aac-coder=fast ! aacparse ! mp4mux ! "
                "filesink location=%1"},
        {"mp3", "audioconvert ! lamemp3enc target=bitrate bitrate=192 cbr=true ! id3v2mux ! "
                "filesink location=%1"},
    };
    for (const Format &format : formats) {
        const QString name = QString::fromLatin1(format.name);
        const ChildRun ours = measure(QStringList{
            CliProgram, QStringLiteral("make"), track, QStringLiteral("--start"),
            QStringLiteral("2:00"), QStringLiteral("--length"), QStringLiteral("30"),
            QStringLiteral("--format"), name, QStringLiteral("--output"), out + u'.' + name});
        const ChildRun bare = measure(gstLaunch(
            decode.arg(excerpt) + u' ' +
            QString::fromLatin1(format.encode).arg(out + QStringLiteral("-bare.") + name)));
        report(qPrintable(QStringLiteral("30 s .%1, fades + levelling").arg(name)), ours, bare,
               2000);
        if (ours.status != 0 || bare.status != 0)
            std::printf("  FAILED: belvox-cli %d, gst-launch %d\n", ours.status, bare.status);
    }
    std::printf("peak RSS goal <= 150 MB for each of ours\n");
    return 0;
}
