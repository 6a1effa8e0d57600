#include "ui/commands/gridDownloadSink.h"

#include "ui/widgets/resultGrid.h"

#include <QIcon>

void GridDownloadSink::downloadProgress(std::int32_t row, int percent)
{
    if (!m_grid)
        return;
    m_grid->setInts(ResultGrid::StatusColumn, row, percent);
    std::optional<double> speed;
    std::optional<std::int64_t> left;
    if (const auto found = m_transfers.find(row); found != m_transfers.end()) {
        speed = found->second.meter.bytesPerSecond();
        left = found->second.meter.secondsLeft(found->second.total);
    }
    m_grid->setCellDetail(ResultGrid::StatusColumn, row, ProgressSummary(percent, speed, left));
}

void GridDownloadSink::downloadReceived(std::int32_t row, std::int64_t received, std::int64_t total)
{
    RowTransfer &transfer = m_transfers[row];
    transfer.total = total;
    transfer.meter.add(TransferMeter::Clock::now(), received);
}

void GridDownloadSink::downloadCompleted(std::int32_t row)
{
    m_transfers.erase(row);
    if (!m_grid)
        return;
    m_grid->removeProgress(ResultGrid::StatusColumn, row);
    m_grid->setCell(ResultGrid::StatusColumn, row, QString());
    m_grid->setCellDetail(ResultGrid::StatusColumn, row, QString());
    m_grid->addButton(ResultGrid::StatusColumn, row, ResultGrid::PlayButtonWidth,
                      ResultGrid::ButtonHeight, QStringLiteral("play"));
}

void GridDownloadSink::downloadFailed(std::int32_t row, const DownloadFailure &failure)
{
    // The row keeps its bar where the transfer stopped.
    m_transfers.erase(row);
    if (failure.cancelled)
        return; // the user knows; the row is put back by whoever cancelled
    m_failures[row] = failure.reason;
    markFailure(row);
    if (m_onFailed)
        m_onFailed(row, failure.reason);
}

void GridDownloadSink::restart(std::int32_t row)
{
    m_transfers.erase(row);
    const QString reason = failureOf(row);
    m_failures.erase(row);
    // The warning goes; a preview's speaker on the same title stays.
    if (m_grid && !reason.isEmpty() &&
        m_grid->cellDetail(ResultGrid::TitleColumn, row) == failedDetail(reason)) {
        m_grid->setCellIcon(ResultGrid::TitleColumn, row, QIcon());
        m_grid->setCellDetail(ResultGrid::TitleColumn, row, QString());
    }
    if (m_grid)
        m_grid->setCellDetail(ResultGrid::StatusColumn, row, QString());
}

QString GridDownloadSink::failureOf(std::int32_t row) const
{
    const auto found = m_failures.find(row);
    return found == m_failures.end() ? QString() : found->second;
}

void GridDownloadSink::markFailure(std::int32_t row)
{
    const QString reason = failureOf(row);
    if (!m_grid || reason.isEmpty())
        return;
    // Drawn where a preview's speaker goes, so a failed row is told apart
    // from a running one at a glance, and read out by assistive technology.
    m_grid->setCellIcon(ResultGrid::TitleColumn, row, QIcon(QStringLiteral(":/icons/warning.svg")));
    m_grid->setCellDetail(ResultGrid::TitleColumn, row, failedDetail(reason));
    m_grid->setCellDetail(ResultGrid::StatusColumn, row, failedDetail(reason));
}

QString GridDownloadSink::failedDetail(const QString &reason)
{
    return QStringLiteral("Download failed: %1. Press Space to retry.").arg(reason);
}
