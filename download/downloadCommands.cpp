#include "download/downloadCommands.h"

#include "app/mainUnit.h"
#include "app/resultList.h"
#include "download/downloadFileName.h"
#include "download/downloadUnit.h"
#include "download/resolveDownloadUrl.h"
#include "download/runAndWait.h"
#include "platform/DirectoryEdit.h"
#include "platform/ResultGrid.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

constexpr int ProgressMinimum = 0;
constexpr int ProgressMaximum = 100;
constexpr int StopRetryMilliseconds = 500;
constexpr auto ShutdownPoll = std::chrono::milliseconds(20);

size_t indexOfRow(int row)
{
    return static_cast<size_t>(row - 1);
}

bool rowHasRecord(int row)
{
    return row >= 1 && indexOfRow(row) < ResultList.size();
}

// The hourglass for as long as the address is being resolved.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Marks a row's command as under way until released or destroyed.
class RowMark
{
public:
    RowMark(std::set<int> &rows, int row) : m_rows(rows), m_row(row) { m_rows.insert(row); }
    ~RowMark()
    {
        if (m_held)
            m_rows.erase(m_row);
    }
    RowMark(const RowMark &) = delete;
    RowMark &operator=(const RowMark &) = delete;
    void handOver() { m_held = false; }

private:
    std::set<int> &m_rows;
    int m_row;
    bool m_held = true;
};

// What identifies the record a command was started for, so that a list
// refilled while the address was being resolved is not written into.
struct RecordIdentity
{
    std::int64_t aid;
    QString artist;
    QString title;
    QString url;

    explicit RecordIdentity(const Tmp3 &record)
        : aid(record.aid), artist(record.artist), title(record.title), url(record.url)
    {
    }
    bool matches(const Tmp3 &record) const
    {
        return record.aid == aid && record.artist == artist && record.title == title &&
               record.url == url && !record.hThread;
    }
};

} // namespace

DownloadCommands::DownloadCommands(T_mainForm &form) : m_form(form), m_gridSink(form.AdvStringGrid)
{
}

DownloadCommands::~DownloadCommands()
{
    m_refusing = true;
    for (const std::shared_ptr<TDownloadThread> &worker : m_workers) {
        while (!worker->done.load(std::memory_order_acquire)) {
            worker->CutIfConnected();
            std::this_thread::sleep_for(ShutdownPoll);
        }
        worker->WaitFor();
        for (Tmp3 &record : ResultList) {
            if (record.hThread == worker)
                record.hThread.reset();
        }
    }
}

bool DownloadCommands::refusingNewDownloads() const
{
    return m_refusing || m_form.isClosing();
}

void DownloadCommands::buttonClick(int ACol, int ARow)
{
    if (isUnderWay(ARow))
        return;
    if (m_form.AdvStringGrid->buttonText(ACol, ARow) == QStringLiteral("download"))
        download(ACol, ARow);
    else
        play(ARow);
}

void DownloadCommands::download(int ACol, int ARow)
{
    // During a search the list belongs to the search worker.
    if (refusingNewDownloads() || m_form.isSearching() || isUnderWay(ARow) || !rowHasRecord(ARow))
        return;
    RowMark mark(m_rowsUnderWay, ARow);
    ResultGrid &grid = *m_form.AdvStringGrid;
    m_form.activateWindow();

    QString resolved;
    if (ResultList[indexOfRow(ARow)].engine == EngineAudiko) {
        const RecordIdentity identity(ResultList[indexOfRow(ARow)]);
        // The format chosen now, even if the buttons change while the page arrives.
        const RingtoneFormat format =
            m_form.mp3HTMLRadioButton->isChecked() ? RingtoneFormat::Mp3 : RingtoneFormat::Iphone;
        // Disabling the grid hands its focus on to the folder field; it is
        // given back, so that Down and Space go on from the row just started.
        const QWidget *focused = grid.window()->focusWidget();
        const bool gridHadFocus = focused && (focused == &grid || grid.isAncestorOf(focused));
        grid.setEnabled(false);
        grid.setEnabled(true);
        if (gridHadFocus)
            grid.setFocus(Qt::OtherFocusReason);
        {
            WaitCursor cursor;
            resolved = ResolveDownloadUrl(identity.url, format);
        }
        if (resolved.isEmpty())
            return;
        // Events ran while the page arrived: the window may be closing, or a
        // search may have started (or refilled the list) meanwhile.
        if (refusingNewDownloads() || m_form.isSearching() || !rowHasRecord(ARow) ||
            !identity.matches(ResultList[indexOfRow(ARow)]))
            return;
        ResultList[indexOfRow(ARow)].url = resolved;
    }

    // From here to the end no events run, so nothing can see the record
    // active before its worker runs, and a failure before the start leaves
    // the row as it was.
    Tmp3 &record = ResultList[indexOfRow(ARow)];
    auto worker = std::make_shared<TDownloadThread>();
    record.hThread = worker;
    try {
        record.filename = DownloadFileName::compose(record.artist, record.title, resolved);
        record.path = m_form.SaveAdvDirectoryEdit->text();
        if (record.path.isEmpty())
            throw std::runtime_error("Unable to create directory");
        // A folder that cannot be made shows up as a worker that cannot write.
        QDir().mkpath(record.path);

        worker->url = record.url;
        worker->filename = record.filename;
        worker->path = record.path;
        worker->row = ARow;
        worker->uiContext = this;
        worker->sink = &m_gridSink;
        worker->onDone = [this, row = ARow, weak = std::weak_ptr<TDownloadThread>(worker)] {
            finish(row, weak.lock());
        };
        m_workers.push_back(worker);
        worker->Start();
    } catch (...) {
        std::erase(m_workers, worker);
        record.hThread.reset();
        throw;
    }
    mark.handOver();
    // The worker's row changes are queued behind this: the bar is in place first.
    grid.removeButton(ACol, ARow);
    grid.addProgress(ACol, ARow, ProgressMinimum, ProgressMaximum);
}

void DownloadCommands::finish(int row, const std::shared_ptr<TDownloadThread> &worker)
{
    if (!worker)
        return;
    worker->WaitFor();
    std::erase(m_workers, worker);
    if (rowHasRecord(row) && ResultList[indexOfRow(row)].hThread == worker)
        ResultList[indexOfRow(row)].hThread.reset();
    m_rowsUnderWay.erase(row);
    emit downloadEnded();
}

void DownloadCommands::play(int ARow)
{
    if (m_form.isSearching() || !rowHasRecord(ARow))
        return;
    const Tmp3 &record = ResultList[indexOfRow(ARow)];
    RunAndWait(DownloadFileName::forPlaying(record.path, record.filename), QString(), 1);
}

void DownloadCommands::stop(TDownloadThread &worker)
{
    if (!worker.started())
        return;
    worker.Disconnect();

    QEventLoop wait;
    connect(this, &DownloadCommands::downloadEnded, &wait, &QEventLoop::quit);
    QTimer retry;
    connect(&retry, &QTimer::timeout, &wait, [&worker] { worker.CutIfConnected(); });
    retry.start(StopRetryMilliseconds);
    while (!worker.done.load(std::memory_order_acquire))
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // The thread ends right after done; nothing of it runs once this returns.
    worker.WaitFor();
}
