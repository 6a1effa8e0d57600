// One download whose track page answers only after three seconds, in the
// offscreen main window: the UI thread's longest stall from the press of
// "download" until the file has arrived.
#include "bench/benchConditions.h"
#include "bench/downloadBenchWindow.h"
#include "bench/stallProbe.h"
#include "net/httpClient.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::milliseconds PageDelay{3000};

} // namespace

int main(int argc, char *argv[])
{
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    HttpClient::globalInit();

    const std::vector<SiteTrack> tracks = BenchTracks(1);
    TestSite site(tracks);
    SiteResponse page = SiteResponse::html(trackPageHtml(tracks[0], site.host()));
    page.answerDelay = PageDelay;
    site.setResponse(trackPagePath(tracks[0]), page);
    qputenv("BELVOX_SITE", site.root().toUtf8());
    DownloadBenchWindow window(QStringLiteral("bench-slow-page"), tracks);
    if (!window.valid())
        return 1;

    StallProbe probe;
    QObject context;
    probe.start();
    QTimer::singleShot(0, &context, [&] { window.clickDownload(1); });
    window.runUntilAllDone(20);
    probe.stopBaseline();

    PrintBenchConditions();
    std::printf("track page answered after %lld ms; the download done %.2f s after the press\n",
                static_cast<long long>(PageDelay.count()), probe.elapsedSeconds());
    probe.print(50);
    return 0;
}
