#pragma once

#include "download/gridDownloadSink.h"

#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <vector>

class T_mainForm;
class TDownloadThread;

// The commands behind the grid's buttons: "download" resolves the track's
// file, starts its worker and returns at once; each worker's end is taken up
// by its own continuation on the UI thread, whatever else runs meanwhile.
// "play" opens the saved file with its associated program.
class DownloadCommands final : public QObject
{
    Q_OBJECT

public:
    explicit DownloadCommands(T_mainForm &form);
    // Cuts whatever still runs and waits for its thread.
    ~DownloadCommands() override;
    DownloadCommands(const DownloadCommands &) = delete;
    DownloadCommands &operator=(const DownloadCommands &) = delete;

    // Dispatches on the caption of the clicked button.
    void buttonClick(int ACol, int ARow);
    void download(int ACol, int ARow);
    void play(int ARow);

    // From now on no download starts; a command still resolving its address
    // gives up. Used once the window is being closed.
    void refuseNewDownloads() { m_refusing = true; }
    bool refusingNewDownloads() const;

    // Cuts worker (Disconnect) and returns once it has ended, its row changes
    // applied; events other than user input go on meanwhile. The worker is
    // asked again to stop every half second, in case it was not connected yet.
    void stop(TDownloadThread &worker);

    // The rows whose command is under way, from the click until its worker's
    // end has been handled.
    bool isUnderWay(int row) const { return m_rowsUnderWay.contains(row); }

signals:
    // A worker's end has just been handled.
    void downloadEnded();

private:
    void finish(int row, const std::shared_ptr<TDownloadThread> &worker);

    T_mainForm &m_form;
    GridDownloadSink m_gridSink; // what the workers report to: the form's grid
    std::set<int> m_rowsUnderWay;
    std::vector<std::shared_ptr<TDownloadThread>> m_workers; // started, end not yet handled
    bool m_refusing = false;
};
