// Measures the time from P on a selected row to the first audio handed to the
// output, for a 1 MB MP3 on the local site on loopback: sent as fast as
// loopback goes, and at the demo's pace of about 100 kB/s. Each child process
// plays one cold preview (GStreamer loads its plugins on the first) and then
// several warm ones. Audio goes to GStreamer's null sink in real time. The
// plugin registry is built once beforehand, as it stands in a user's cache.
//
// The moment the first buffer reached the output is read off the player: the
// first playback position it reports, taken back from the time of the report.
#include "net/httpClient.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "ui/commands/previewCommands.h"
#include "ui/desktop/previewPlayer.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/messageBox.h"
#include "ui/widgets/resultGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Children = 5;
constexpr int WarmRuns = 6;
// 2515 frames of 417 bytes: 1 MB of 128 kbit/s MP3, about 66 seconds.
constexpr int TrackFrames = 2515;

const SiteTrack Track{1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")};

// One preview: milliseconds from the key press to the first audio out, or -1.
double firstBufferMs(T_mainForm &form)
{
    PreviewCommands &previews = form.previews();
    QSignalSpy audible(&previews.player(), &PreviewPlayer::audible);
    QElapsedTimer sinceKey;
    double keyToPlay = -1;
    const QMetaObject::Connection started =
        QObject::connect(&previews, &PreviewCommands::activeChanged, [&](bool active) {
            if (active && keyToPlay < 0)
                keyToPlay = double(sinceKey.nsecsElapsed()) / 1e6;
        });
    form.AdvStringGrid->selectRow(0);
    form.AdvStringGrid->setFocus();
    sinceKey.start();
    QTest::keyClick(form.AdvStringGrid, Qt::Key_P);
    const bool heard = audible.wait(10000) || !audible.isEmpty();
    QObject::disconnect(started);
    previews.stop();
    QTest::qWait(50); // the stopped player is let go
    if (!heard || keyToPlay < 0)
        return -1;
    return keyToPlay + double(audible.constFirst().constFirst().toLongLong());
}

int runChild(int argc, char **argv, bool paced)
{
    HttpClient::globalInit();
    QApplication application(argc, argv);
    MessageBox::setResponder([](MessageBox::Kind, const QString &) { return false; });
    TestSite site({Track});
    site.setSound(SiteSound::Chime);
    if (paced)
        site.setAudioPace({TrackFrames, 10000, std::chrono::milliseconds(100)});
    else
        site.setAudioPace({TrackFrames, 0, {}});
    qputenv("BELVOX_SITE", site.root().toUtf8());

    T_mainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    ResultList = RecordsFor({Track});
    form.ShowResults();
    for (int run = 0; run <= WarmRuns; ++run)
        std::printf("%.1f\n", firstBufferMs(form));
    std::fflush(stdout);
    ResultList.clear();
    return 0;
}

// home keeps GStreamer's plugin registry from one child to the next, as a
// user's own cache does between two runs of the program.
std::vector<double> childRuns(const QTemporaryDir &home, bool paced)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // GStreamer's null sink, as in the tests.
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:") + home.path() + QStringLiteral("/no-server"));
    environment.insert(QStringLiteral("GST_PLUGIN_FEATURE_RANK"),
                       QStringLiteral("pulsesink:NONE,alsasink:NONE,pipewiresink:NONE,"
                                      "jackaudiosink:NONE,osssink:NONE,oss4sink:NONE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), paced ? QStringLiteral("paced") : QStringLiteral("fast")});
    child.waitForFinished(120000);
    std::vector<double> runs;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            runs.push_back(line.toDouble());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "a child ended with status %d, exit code %d:\n%s\n",
                     int(child.exitStatus()), child.exitCode(),
                     child.readAllStandardError().right(2000).constData());
    }
    return runs;
}

void report(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-34s no runs\n", what);
        return;
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-34s median %7.1f ms   min %7.1f   max %7.1f   (%zu runs)\n", what,
                sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, std::strcmp(argv[2], "paced") == 0);
    QCoreApplication app(argc, argv);

    const QTemporaryDir home;
    childRuns(home, false); // builds the plugin registry and warms the file cache

    std::printf("P on a row to the first audio out, 1 MB MP3 on loopback\n");
    for (const bool paced : {false, true}) {
        std::vector<double> cold, warm;
        bool failed = false;
        for (int child = 0; child < Children; ++child) {
            const std::vector<double> runs = childRuns(home, paced);
            failed = failed || runs.size() != size_t(WarmRuns + 1) ||
                     std::any_of(runs.begin(), runs.end(), [](double ms) { return ms < 0; });
            if (!runs.empty())
                cold.push_back(runs.front());
            if (runs.size() > 1)
                warm.insert(warm.end(), runs.begin() + 1, runs.end());
        }
        std::printf("%s\n", paced ? "at the demo's pace (100 kB/s)" : "as fast as loopback goes");
        report("  first preview of the process", cold);
        report("  later previews", warm);
        if (failed)
            std::printf("  some previews were never heard\n");
    }
    return 0;
}
