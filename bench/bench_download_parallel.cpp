// Eight downloads at once in the offscreen main window: the longest stall of
// the UI thread, measured by a fast timer, and how many calls each download
// hands over to the UI thread (its progress values, completion and end).
#include "bench/benchConditions.h"
#include "bench/downloadBenchWindow.h"
#include "bench/stallProbe.h"
#include "net/httpClient.h"
#include "tests/support/siteRecords.h"
#include "testsite/testSite.h"
#include "ui/commands/downloadCommands.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

namespace {

constexpr int Downloads = 8;
// 256 << 20 bytes is 268,435,456 bytes per file, and the site generates that many for each track.
constexpr qint64 FileSize = qint64(256) << 20; // 256 MiB each
constexpr int StatusColumn = DownloadBenchWindow::StatusColumn;

} // namespace

int main(int argc, char *argv[])
{
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    HttpClient::globalInit();

    const std::vector<SiteTrack> tracks = BenchTracks(Downloads);
    TestSite site(tracks);
    for (const SiteTrack &track : tracks)
        site.setResponse(AudioPath(track), SiteResponse::generated(FileSize));
    qputenv("BELVOX_SITE", site.root().toUtf8());
    DownloadBenchWindow window(QStringLiteral("bench-parallel"), tracks);
    if (!window.valid())
        return 1;

    // Filters the events that reach the download commands object, and its count is divided by the
    // number of downloads at the end.
    HandOverCounter handOvers;
    window.form().downloads().installEventFilter(&handOvers);
    // A row's count grows only when its status cell shows a number that differs from the text it
    // showed before.
    std::map<int, int> valuesShown; // row -> progress values the grid took
    std::map<int, QString> lastText;
    ResultGrid &grid = window.grid();
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &handOvers,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int modelRow = from.row(); modelRow <= to.row(); ++modelRow) {
                             // Grid rows count from 1, one above the model's rows, so model row 0
                             // is grid row 1.
                             const int row = modelRow + 1;
                             const QString text = grid.cell(StatusColumn, row);
                             bool number = false;
                             text.toInt(&number);
                             // For example, "42" followed by "42" counts once. A non-numeric text
                             // is not counted but is remembered, so the next number after it
                             // counts again.
                             if (number && text != lastText[row])
                                 ++valuesShown[row];
                             lastText[row] = text;
                         }
                     });

    StallProbe probe;
    probe.start();
    // The clicks are posted to the event loop instead of made here, so they happen after the probe
    // has started and any stall they cause is measured.
    QTimer::singleShot(0, &handOvers, [&] {
        for (int row = 1; row <= Downloads; ++row)
            window.clickDownload(row);
    });
    window.runUntilAllDone(20);
    probe.stopBaseline();
    const double seconds = probe.elapsedSeconds();

    // Starting at INT_MAX lets the first row set the minimum.
    int fewest = INT_MAX;
    int most = 0;
    for (int row = 1; row <= Downloads; ++row) {
        fewest = std::min(fewest, valuesShown[row]);
        most = std::max(most, valuesShown[row]);
    }
    PrintBenchConditions();
    // Combined rate is the total MiB over the elapsed time: eight files of 256 MiB in 4 s give
    // 2048 / 4 = 512 MiB/s.
    std::printf("%d downloads of %lld MiB at once: all done in %.2f s (%.0f MiB/s together)\n",
                Downloads, FileSize >> 20, seconds, Downloads * double(FileSize >> 20) / seconds);
    probe.print(50);
    // The count covers every row together, so the average is that count divided by the eight
    // downloads.
    std::printf("calls handed to the UI thread per download: %.1f on average (progress values "
                "%d to %d per row, plus completion and end)\n",
                double(handOvers.count) / Downloads, fewest, most);
    return 0;
}
