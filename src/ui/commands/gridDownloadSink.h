#pragma once

#include "rules/tracks/transferMeter.h"
#include "workers/downloadSink.h"

#include <map>
#include <optional>

class ResultGrid;

// Shows download workers' reports in the status column of their grid rows:
// the bar follows the progress, and a completed download's bar gives way to a
// "play" button. A failed download keeps its bar. While bytes arrive, the
// cell's tooltip and accessible description tell the percent, the speed and
// the time left. UI thread only.
class GridDownloadSink final : public DownloadSink
{
public:
    explicit GridDownloadSink(ResultGrid *grid) : m_grid(grid) {}

    void downloadProgress(std::int32_t row, int percent) override;
    void downloadReceived(std::int32_t row, std::int64_t received, std::int64_t total) override;
    void downloadCompleted(std::int32_t row) override;
    void downloadFailed(std::int32_t row, const DownloadFailure &failure) override;

    // A new transfer begins in row: its speed is measured afresh.
    void restart(std::int32_t row);

    // What the cell's tooltip reads once a failed download has stopped.
    static QString failedDetail();

private:
    struct RowTransfer
    {
        TransferMeter meter;
        std::int64_t total = 0;
    };

    ResultGrid *m_grid;
    std::map<std::int32_t, RowTransfer> m_transfers;
};
