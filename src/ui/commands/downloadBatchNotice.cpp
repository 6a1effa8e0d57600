#include "ui/commands/downloadBatchNotice.h"

#include "rules/tracks/resultList.h"
#include "ui/desktop/desktopNotifier.h"
#include "ui/widgets/resultGrid.h"

#include <QWidget>

#include <algorithm>

DownloadBatchNotice::DownloadBatchNotice(QWidget &window, const ResultGrid &grid,
                                         DesktopNotifier &notifier)
    : m_window(window), m_grid(grid), m_notifier(notifier)
{
    connect(&m_notifier, &DesktopNotifier::clicked, this, [this] { raiseWindow(); });
}

int DownloadBatchNotice::finishedRows() const
{
    int count = 0;
    for (int row = 1; row < m_grid.rowCount(); ++row) {
        if (m_grid.buttonText(ResultGrid::StatusColumn, row) == QStringLiteral("play"))
            ++count;
    }
    return count;
}

void DownloadBatchNotice::downloadEnded(bool cancelled)
{
    if (!cancelled)
        ++m_endedInBatch;
    if (!NoActiveDownloads())
        return;
    // Rows only turn to "play" by a finished download, and no search runs
    // while one is active, so the new "play" rows are this batch's successes.
    const int finishedNow = finishedRows();
    const int finished = std::clamp(finishedNow - m_finishedBeforeBatch, 0, m_endedInBatch);
    const int failed = m_endedInBatch - finished;
    m_endedInBatch = 0;
    m_finishedBeforeBatch = finishedNow;
    if (finished + failed == 0)
        return; // every download of the batch was cancelled
    // A hidden window is one being closed; an active one shows the rows itself.
    if (m_window.isVisible() && !m_window.isActiveWindow())
        m_notifier.notify(QStringLiteral("Belvox"), text(finished, failed));
}

void DownloadBatchNotice::gridEmptied()
{
    m_finishedBeforeBatch = 0;
}

QString DownloadBatchNotice::text(int finished, int failed)
{
    const QString done = finished == 1 ? QStringLiteral("1 download finished")
                                       : QStringLiteral("%1 downloads finished").arg(finished);
    return failed == 0 ? done : done + QStringLiteral(", %1 failed").arg(failed);
}

void DownloadBatchNotice::raiseWindow()
{
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}
