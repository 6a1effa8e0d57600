#pragma once

#include "cli/cliProgressFrame.h"
#include "cli/cliRunNames.h"
#include "cli/cliStream.h"
#include "net/httpClient.h"
#include "net/requestCancel.h"
#include "rules/site/linkResolution.h"
#include "rules/tracks/resultList.h"
#include "rules/tracks/transferMeter.h"
#include "workers/downloadSink.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TDownloadThread;

// belvox-cli's downloads: each pick's track page is read for its file's
// address, then the file is received, at most jobs picks at a time while the
// rest wait their turn. On a terminal every download has a progress line,
// redrawn in place; elsewhere each gets one line when it ends, so a log stays
// readable. A stop (Ctrl+C, SIGTERM) cuts what runs, even a request still
// connecting, and starts nothing more; no partial file stays.
class CliDownloads final : public QObject, public DownloadSink
{
public:
    struct Settings
    {
        QString folder;
        RingtoneFormat format = RingtoneFormat::Mp3;
        std::optional<HttpProxy> proxy; // for the track pages, as in the window
        int jobs = 4;
    };

    CliDownloads(Settings settings, CliStream &out, bool terminal);
    ~CliDownloads() override;
    CliDownloads(const CliDownloads &) = delete;
    CliDownloads &operator=(const CliDownloads &) = delete;

    // Adds the track as row of the listing; record.url is its track page.
    void add(int row, const Tmp3 &record);
    // Runs every download to its end; returns how many failed.
    int run();
    bool interrupted() const { return m_stopped; }
    // Lines for stderr that could not be printed while the progress lines
    // were being redrawn.
    QStringList notes() const { return m_notes; }

    void downloadProgress(std::int32_t job, int percent) override;
    void downloadReceived(std::int32_t job, std::int64_t received, std::int64_t total) override;
    void downloadCompleted(std::int32_t job) override;
    void downloadFailed(std::int32_t job, const DownloadFailure &failure) override;

private:
    struct Job;

    // Whether nothing runs and nothing more will start.
    bool finished() const;
    void startMore();
    void resolve(Job &job);
    void resolved(size_t index, const QString &fileUrl);
    void startNamedInOrder();
    void startDownload(Job &job);
    void workerEnded(Job &job);
    void end(Job &job, CliJobView::Phase phase, const QString &status);
    void stopAll();
    void redraw();
    void note(const QString &line);

    Settings m_settings;
    CliStream &m_out;
    bool m_terminal;
    std::vector<std::unique_ptr<Job>> m_jobs;
    CliRunNames m_names;
    size_t m_nextToStart = 0;
    size_t m_nextToName = 0;
    int m_active = 0; // jobs holding a thread, a socket or a file
    bool m_stopped = false;
    std::vector<int> m_drawnWidths; // the columns of each line of the last frame
    QStringList m_notes;
};
