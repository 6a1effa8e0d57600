// Eight downloads at once in the offscreen main window: the longest stall of
// the UI thread, measured by a fast timer, and how many calls each download
// hands over to the UI thread (its progress values, completion and end).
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

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int Downloads = 8;
constexpr qint64 FileSize = qint64(256) << 20; // 256 MiB each
constexpr int StatusColumn = 1;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpClient::globalInit();
    MessageBox::setResponder([](MessageBox::Kind, const QString &) { return true; });

    std::vector<SiteTrack> tracks;
    for (int i = 1; i <= Downloads; ++i)
        tracks.push_back(
            {i, QStringLiteral("Artist %1").arg(i), QStringLiteral("Title %1").arg(i)});
    TestSite site(tracks);
    for (const SiteTrack &track : tracks)
        site.setResponse(QStringLiteral("/mp3/%1/").arg(track.id) + trackFileName(track) + ".mp3",
                         SiteResponse::generated(FileSize));
    qputenv("BELVOX_SITE", site.root().toUtf8());
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("bench-parallel-XXXXXX")));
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

    HandOverCounter handOvers;
    mainForm->downloads().installEventFilter(&handOvers);
    std::map<int, int> valuesShown; // row -> progress values the grid took
    std::map<int, QString> lastText;
    ResultGrid &grid = *mainForm->AdvStringGrid;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &handOvers,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int modelRow = from.row(); modelRow <= to.row(); ++modelRow) {
                             const int row = modelRow + 1;
                             const QString text = grid.cell(StatusColumn, row);
                             bool number = false;
                             text.toInt(&number);
                             if (number && text != lastText[row])
                                 ++valuesShown[row];
                             lastText[row] = text;
                         }
                     });

    // The stall probe: a 1 ms timer whose longest gap between two ticks is kept.
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &handOvers, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    clock.start();
    probe.start();
    QTimer::singleShot(0, &handOvers, [&] {
        for (int row = 1; row <= Downloads; ++row)
            mainForm->AdvStringGridButtonClick(StatusColumn, row);
    });
    QTimer finished;
    QObject::connect(&finished, &QTimer::timeout, &handOvers, [&] {
        int played = 0;
        for (int row = 1; row <= Downloads; ++row)
            played += grid.buttonText(StatusColumn, row) == QStringLiteral("play") ? 1 : 0;
        if (played == Downloads && NoActiveDownloads())
            QCoreApplication::quit();
    });
    finished.start(20);
    QApplication::exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    int fewest = INT_MAX;
    int most = 0;
    for (int row = 1; row <= Downloads; ++row) {
        fewest = std::min(fewest, valuesShown[row]);
        most = std::max(most, valuesShown[row]);
    }
    std::printf("%d downloads of %lld MiB at once: all done in %.2f s (%.0f MiB/s together)\n",
                Downloads, FileSize >> 20, seconds, Downloads * double(FileSize >> 20) / seconds);
    std::printf("longest UI stall: %.1f ms (goal: at most 50 ms)\n", double(longestGap) / 1e6);
    std::printf("calls handed to the UI thread per download: %.1f on average (progress values "
                "%d to %d per row, plus completion and end)\n",
                double(handOvers.count) / Downloads, fewest, most);
    return 0;
}
