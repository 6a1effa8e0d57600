/*
 * Shows download workers' reports in the status column of their grid rows: each percentage goes
 * into the row's bar, a completed row's bar gives way to a "play" button, a failure leaves the row
 * unchanged, and without a grid every report is dropped.
 */
#include "download/gridDownloadSink.h"

#include "platform/ResultGrid.h"

namespace {

constexpr int StatusColumn = 1;

} // namespace

void GridDownloadSink::downloadProgress(std::int32_t row, int percent)
{
    if (m_grid)
        m_grid->setInts(StatusColumn, row, percent);
}

void GridDownloadSink::downloadCompleted(std::int32_t row)
{
    if (!m_grid)
        return;
    m_grid->removeProgress(StatusColumn, row);
    m_grid->setCell(StatusColumn, row, QString());
    m_grid->addButton(StatusColumn, row, 40, 18, QStringLiteral("play"));
}

void GridDownloadSink::downloadFailed(std::int32_t)
{
    // The row keeps its bar where the transfer stopped.
}
