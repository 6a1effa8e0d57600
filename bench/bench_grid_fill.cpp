// Measures how long the result grid takes to take 1,100 rows of results (a title and a
// "download" button each) and to scroll through them, in a shown offscreen window.
#include "ui/widgets/resultGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The grid also has a header row, so it holds 1,101 rows in all.
constexpr int ResultRows = 1100;
constexpr int Rounds = 25;

// Takes the upper middle value; with 25 rounds that is the 13th smallest.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-40s median %8.3f ms   min %8.3f ms   max %8.3f ms\n", what, medianOf(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The grid as a search leaves it before the results arrive: the header and nine empty rows.
void emptyForSearch(ResultGrid &grid)
{
    // Row 0 is the header and is kept, and the nine empty rows follow it.
    for (int row = 1; row < grid.rowCount(); ++row) {
        grid.clearRow(row);
    }
    grid.setRowCount(10);
}

void fill(ResultGrid &grid)
{
    // The +1 leaves room for the header row, so result rows run from 1 to 1,100.
    grid.setRowCount(ResultRows + 1);
    for (int row = 1; row <= ResultRows; ++row) {
        grid.setCell(0, row, QStringLiteral("Artist number %1 --- A song title").arg(row));
        grid.addButton(1, row, 70, 18, QStringLiteral("download"));
    }
    grid.setGridColumnWidth(0, 550);
    grid.setGridColumnWidth(1, 100);
}
} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when no platform is set, so a run can still choose a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    ResultGrid grid;
    // Even rows are light grey and odd rows are white, so every paint also asks for cell colours.
    grid.setCellColorFunction(
        [](int row, int) { return row % 2 == 0 ? QColor(0xD3, 0xD3, 0xD3) : QColor(Qt::white); });
    grid.resize(674, 332);
    grid.show();
    // A window that is not yet exposed would skip the real paint work, and the timings would come
    // out too small.
    if (!QTest::qWaitForWindowExposed(&grid)) {
        std::fprintf(stderr, "grid window was not exposed\n");
        return 1;
    }

    std::vector<double> fillMs;
    std::vector<double> fillAndPaintMs;
    std::vector<double> scrollMs;
    std::vector<double> frameMs;
    for (int round = 0; round < Rounds; ++round) {
        emptyForSearch(grid);
        // Scrolling back and draining pending events keeps the previous round's work out of this
        // round's timing.
        grid.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        fill(grid);
        fillMs.push_back(msSince(timer));
        // repaint paints at once rather than scheduling a paint, so the second figure includes the
        // first full paint.
        grid.viewport()->repaint();
        fillAndPaintMs.push_back(msSince(timer));
        QCoreApplication::processEvents();

        // One repaint per row step, top to bottom.
        QScrollBar *bar = grid.verticalScrollBar();
        int frames = 0;
        timer.restart();
        // Steps the scroll bar by 22 each frame. A maximum of 220, for example, gives 11 frames:
        // 0, 22, and so on up to 220.
        for (int value = 0; value <= bar->maximum(); value += 22, ++frames) {
            bar->setValue(value);
            grid.viewport()->repaint();
        }
        const double scrolled = msSince(timer);
        scrollMs.push_back(scrolled);
        frameMs.push_back(scrolled / std::max(frames, 1));
    }

    std::printf("result grid, %d rows (title + button), %d rounds\n", ResultRows, Rounds);
    report("fill", fillMs);
    report("fill + first paint", fillAndPaintMs);
    report("scroll through all rows (one frame/row)", scrollMs);
    report("  per frame", frameMs);
    return 0;
}
