#pragma once

#include "rules/tracks/transferMeter.h"
#include "workers/downloadSink.h"

#include <functional>
#include <map>
#include <optional>

class ResultGrid;

// Shows download workers' reports in the status column of their grid rows:
// the bar follows the progress, and a completed download's bar gives way to a
// "play" button. A failed download keeps its bar, and its title cell gets a
// warning mark that says why. While bytes arrive, the cell's tooltip and
// accessible description tell the percent, the speed and the time left. UI
// thread only.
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

    // Told of every failure that was not a cancel, after the row is marked.
    void setOnFailed(std::function<void(std::int32_t row, const QString &reason)> onFailed)
    {
        m_onFailed = std::move(onFailed);
    }

    // Why row's latest download failed; empty when it did not fail.
    QString failureOf(std::int32_t row) const;
    // Puts row's failure mark back on its title cell (after a preview's mark).
    void markFailure(std::int32_t row);

    // What a failed row's tooltip and accessible description read.
    static QString failedDetail(const QString &reason);

private:
    struct RowTransfer
    {
        TransferMeter meter;
        std::int64_t total = 0;
    };

    ResultGrid *m_grid;
    std::map<std::int32_t, RowTransfer> m_transfers;
    std::map<std::int32_t, QString> m_failures; // row, reason
    std::function<void(std::int32_t, const QString &)> m_onFailed;
};
