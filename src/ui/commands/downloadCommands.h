#pragma once

#include "ui/commands/gridDownloadSink.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <vector>

class T_mainForm;
class TDownloadThread;
class TrackLookup;

// The download lifecycle of the grid's rows: "download" resolves the track's
// file, starts its worker and returns at once; each worker's end is taken up
// by its own continuation on the UI thread, whatever else runs meanwhile.
// A row's download can be cancelled and, once failed, retried.
class DownloadCommands final : public QObject
{
    Q_OBJECT

public:
    explicit DownloadCommands(T_mainForm &form);
    // Cuts whatever still runs and waits for its thread.
    ~DownloadCommands() override;
    DownloadCommands(const DownloadCommands &) = delete;
    DownloadCommands &operator=(const DownloadCommands &) = delete;

    void download(int ACol, int ARow);

    // From now on no download starts; a command still resolving its address
    // gives up at once. Used once the window is being closed.
    void refuseNewDownloads();
    // Every track page still being read is given up; the rows keep "download".
    void cancelLookups();
    bool refusingNewDownloads() const;

    // Cuts worker (Disconnect) and returns once it has ended, its row changes
    // applied; events other than user input go on meanwhile. The worker is
    // asked again to stop every half second, in case it was not connected yet.
    void stop(TDownloadThread &worker);

    // The rows whose command is under way, from the click until its worker's
    // end has been handled.
    bool isUnderWay(int row) const { return m_rowsUnderWay.contains(row); }

    // What a row's status cell stands for, as far as its actions go.
    enum class RowState
    {
        None,        // no such row, or a search owns the list
        Ready,       // "download"
        Resolving,   // the track page is being fetched
        Downloading, // a worker runs
        Failed,      // the bar stopped where the transfer failed
        Finished,    // "play"
    };
    RowState rowState(int row) const;

    // Stops row's download without waiting: its transfer is cut, its
    // temporary file removed and the row offers "download" again. The other
    // downloads go on. A row whose track page is still being read stops
    // the lookup, and keeps its "download" button.
    void cancel(int row);
    // Starts a failed row's download again, from the file address it had.
    void retry(int row);
    // A failed row's warning mark back on its title, once another mark (a
    // preview's) has gone from it.
    void restoreFailureMark(int row);
    // The row's track page as the site names it, also while the record holds
    // the file address it was resolved to; empty without a record.
    QString trackPage(int row) const;

signals:
    // A worker's end has just been handled; cancelled when the user stopped
    // it before its file was complete.
    void downloadEnded(bool cancelled);

private:
    // The track page a row's file address was resolved from, while the
    // record still holds that file address.
    struct TrackLink
    {
        QString page;
        QString file;
    };

    void start(int ACol, int ARow, const QString &resolved);
    void finish(int row, const std::shared_ptr<TDownloadThread> &worker);
    void restoreReadyRow(int row, const TDownloadThread &worker);
    void cutCancelled();
    const TrackLink *trackLink(int row) const;

    T_mainForm &m_form;
    GridDownloadSink m_gridSink; // what the workers report to: the form's grid
    std::set<int> m_rowsUnderWay;
    std::vector<std::shared_ptr<TDownloadThread>> m_workers; // started, end not yet handled
    std::set<const TDownloadThread *> m_cancelled;           // cut by the user, end not yet handled
    std::map<int, TrackLink> m_trackLinks;
    std::map<int, TrackLookup *> m_lookups; // rows whose track page is being read
    QTimer m_cutTimer;                      // cuts cancelled workers that were not connected yet
    bool m_refusing = false;
};
