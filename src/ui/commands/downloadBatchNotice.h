#pragma once

#include <QObject>
#include <QString>

class DesktopNotifier;
class ResultGrid;
class QWidget;

// Tells the desktop how a batch of downloads went when it ends while the
// window is in the background: one notice per batch, and clicking it brings
// the window back. A batch is the downloads that ran overlapping; it ends
// with the last of them. UI thread only.
class DownloadBatchNotice final : public QObject
{
    Q_OBJECT

public:
    DownloadBatchNotice(QWidget &window, const ResultGrid &grid, DesktopNotifier &notifier);

    // One download's end has been handled and its row shows how it went. A
    // download the user cancelled neither finished nor failed: it is not counted.
    void downloadEnded(bool cancelled = false);
    // The grid was emptied for a new search: no row shows a finished download.
    void gridEmptied();

    // The notice's text for a batch.
    static QString text(int finished, int failed);

private:
    int finishedRows() const;
    void raiseWindow();

    QWidget &m_window;
    const ResultGrid &m_grid;
    DesktopNotifier &m_notifier;
    int m_endedInBatch = 0;
    int m_finishedBeforeBatch = 0;
};
