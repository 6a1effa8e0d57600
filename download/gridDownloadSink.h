#pragma once

#include "download/downloadSink.h"

class ResultGrid;

// Shows download workers' reports in the status column of their grid rows:
// the bar follows the progress, and a completed download's bar gives way to a
// "play" button. A failed download keeps its bar. UI thread only.
class GridDownloadSink final : public DownloadSink
{
public:
    explicit GridDownloadSink(ResultGrid *grid) : m_grid(grid) {}

    void downloadProgress(std::int32_t row, int percent) override;
    void downloadCompleted(std::int32_t row) override;
    void downloadFailed(std::int32_t row) override;

private:
    ResultGrid *m_grid;
};
