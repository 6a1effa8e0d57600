#include "ui/commands/gridDownloadSink.h"

#include "ui/widgets/resultGrid.h"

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

void GridDownloadSink::downloadFailed(std::int32_t row, const DownloadFailure & /*failure*/)
{
    // The row keeps its bar where the transfer stopped.
    m_transfers.erase(row);
    if (m_grid)
        m_grid->setCellDetail(ResultGrid::StatusColumn, row, failedDetail());
}

void GridDownloadSink::restart(std::int32_t row)
{
    m_transfers.erase(row);
    if (m_grid)
        m_grid->setCellDetail(ResultGrid::StatusColumn, row, QString());
}

QString GridDownloadSink::failedDetail()
{
    return QStringLiteral("Download failed; press Space to retry");
}
