#pragma once

#include "rules/tracks/resultList.h"
#include "rules/tracks/transferMeter.h"
#include "workers/downloadSink.h"

#include <QObject>

#include <cstdio>
#include <memory>
#include <vector>

class TDownloadThread;

// Runs belvox-cli's downloads, all at once, and shows a progress line per
// file: on a terminal the lines are redrawn in place; elsewhere each file
// gets one line when it ends, so a log stays readable.
class CliProgress final : public QObject, public DownloadSink
{
public:
    explicit CliProgress(bool terminal, std::FILE *out = stdout);
    ~CliProgress() override;
    CliProgress(const CliProgress &) = delete;
    CliProgress &operator=(const CliProgress &) = delete;

    // Starts the download of record (url, path and filename set) as row.
    void start(int row, const Tmp3 &record);
    // Returns when every download has ended: the number that failed. Ctrl+C
    // or SIGTERM meanwhile cuts every transfer; their partial files go.
    int waitForAll();
    bool interrupted() const { return m_interrupted; }

    void downloadProgress(std::int32_t row, int percent) override;
    void downloadReceived(std::int32_t row, std::int64_t received, std::int64_t total) override;
    void downloadCompleted(std::int32_t row) override;
    void downloadFailed(std::int32_t row, const DownloadFailure &failure) override;

private:
    enum class State
    {
        Running,
        Completed,
        Failed,
    };
    struct Line
    {
        int row = 0;
        QString name;
        std::shared_ptr<TDownloadThread> worker;
        TransferMeter meter;
        std::optional<int> percent;
        std::int64_t total = -1;
        State state = State::Running;
    };

    Line *lineOf(std::int32_t row);
    QString text(const Line &line) const;
    void redraw();
    void finish(Line &line, State state);

    bool m_terminal;
    std::FILE *m_out;
    std::vector<std::unique_ptr<Line>> m_lines;
    int m_drawnLines = 0;
    bool m_interrupted = false;
    int m_running = 0;
};
