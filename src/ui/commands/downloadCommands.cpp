#include "ui/commands/downloadCommands.h"

#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "ui/commands/resolveDownloadUrl.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"
#include "workers/trackLookup.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

constexpr int ProgressMinimum = 0;
constexpr int ProgressMaximum = 100;
constexpr int StopRetryMilliseconds = 500;
constexpr int CancelRetryMilliseconds = 100;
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

// Marks a row's command as under way until released or destroyed, unless
// handed over to the started download.
class RowMark
{
public:
    RowMark(std::set<int> &rows, int row) : m_rows(rows), m_row(row) { m_rows.insert(row); }
    ~RowMark() { release(); }
    RowMark(const RowMark &) = delete;
    RowMark &operator=(const RowMark &) = delete;
    void handOver() { m_held = false; }
    void release()
    {
        if (m_held)
            m_rows.erase(m_row);
        m_held = false;
    }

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

// "Looking up the track" on a row's status cell while its track page is
// being read, so a screen reader tells why nothing seems to happen.
class LookupMark
{
public:
    LookupMark(ResultGrid &grid, int row) : m_grid(grid), m_row(row)
    {
        m_grid.setCellDetail(ResultGrid::StatusColumn, m_row, LookingUpText);
    }
    ~LookupMark()
    {
        // Only its own mark: a search may have refilled the grid meanwhile.
        if (m_grid.cellDetail(ResultGrid::StatusColumn, m_row) == LookingUpText)
            m_grid.setCellDetail(ResultGrid::StatusColumn, m_row, QString());
    }
    LookupMark(const LookupMark &) = delete;
    LookupMark &operator=(const LookupMark &) = delete;

private:
    static inline const QString LookingUpText = QStringLiteral("Looking up the track");
    ResultGrid &m_grid;
    int m_row;
};

QString CouldNotStartText(const QString &artist, const QString &title, const QString &reason)
{
    return QStringLiteral("Could not start \"%1 --- %2\": %3").arg(artist, title, reason);
}

} // namespace

DownloadCommands::DownloadCommands(T_mainForm &form) : m_form(form), m_gridSink(form.AdvStringGrid)
{
    m_gridSink.setOnFailed([this](std::int32_t row, const QString &reason) {
        // The row's mark stays; the notice names the file, which the row does not.
        if (m_form.isSearching() || !rowHasRecord(row))
            return;
        m_form.showNotice(QStringLiteral("Download failed: %1: %2")
                              .arg(ResultList[indexOfRow(row)].filename, reason));
    });
    m_cutTimer.setInterval(CancelRetryMilliseconds);
    connect(&m_cutTimer, &QTimer::timeout, this, &DownloadCommands::cutCancelled);
}

DownloadCommands::~DownloadCommands()
{
    refuseNewDownloads();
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

void DownloadCommands::refuseNewDownloads()
{
    m_refusing = true;
    cancelLookups();
}

void DownloadCommands::cancelLookups()
{
    for (const auto &[row, lookup] : m_lookups)
        lookup->cancel();
}

bool DownloadCommands::refusingNewDownloads() const
{
    return m_refusing || m_form.isClosing();
}

void DownloadCommands::download(int ACol, int ARow)
{
    // During a search the list belongs to the search worker.
    if (refusingNewDownloads() || m_form.isSearching() || isUnderWay(ARow) || !rowHasRecord(ARow))
        return;
    RowMark mark(m_rowsUnderWay, ARow);
    ResultGrid &grid = *m_form.AdvStringGrid;
    m_form.activateWindow();

    if (ResultList[indexOfRow(ARow)].engine != EngineAudiko) {
        start(ACol, ARow, QString());
        mark.handOver();
        return;
    }
    const RecordIdentity identity(ResultList[indexOfRow(ARow)]);
    // The track page, also after a start that failed once the record held
    // the file address: a record can be downloaded again.
    const QString page = trackPage(ARow);
    // The format chosen now, even if the buttons change while the page arrives.
    const RingtoneFormat format = m_form.chosen_format();
    // Disabling the grid hands its focus on to the folder field; it is
    // given back, so that Down and Space go on from the row just started.
    const QWidget *focused = grid.window()->focusWidget();
    const bool gridHadFocus = focused && (focused == &grid || grid.isAncestorOf(focused));
    grid.setEnabled(false);
    grid.setEnabled(true);
    if (gridHadFocus)
        grid.setFocus(Qt::OtherFocusReason);

    std::optional<WaitCursor> cursor(std::in_place);
    std::optional<LookupMark> lookingUp(std::in_place, grid, ARow);
    std::exception_ptr failure;
    // Runs as soon as the lookup reports, also while a command started
    // later still waits for its own page, so no row waits for another's.
    const auto resolved = [&](const LinkResolution::Resolution &found) {
        m_lookups.erase(ARow);
        lookingUp.reset();
        cursor.reset();
        // Events ran while the page arrived: the window may be closing, or a
        // search may have started (or refilled the list) meanwhile.
        const bool sameRecord = !refusingNewDownloads() && !m_form.isSearching() &&
                                rowHasRecord(ARow) &&
                                identity.matches(ResultList[indexOfRow(ARow)]);
        if (found.url.isEmpty() || !sameRecord) {
            mark.release();
            // A cancel is the user's own doing; anything else is told.
            if (found.url.isEmpty() && found.failure != LinkResolution::Resolution::Failure::None &&
                !refusingNewDownloads())
                m_form.showNotice(CouldNotStartText(identity.artist, identity.title, found.reason));
            return;
        }
        try {
            m_trackLinks[ARow] = TrackLink{page, found.url};
            ResultList[indexOfRow(ARow)].url = found.url;
            start(ACol, ARow, found.url);
            mark.handOver();
        } catch (...) {
            // Raised to the command's caller once its wait is over.
            mark.release();
            failure = std::current_exception();
        }
    };
    ResolveDownloadUrl(
        page, format, [this, ARow](TrackLookup &lookup) { m_lookups[ARow] = &lookup; }, resolved);
    if (failure)
        std::rethrow_exception(failure);
}

void DownloadCommands::start(int ACol, int ARow, const QString &resolved)
{
    ResultGrid &grid = *m_form.AdvStringGrid;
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
    m_rowsUnderWay.insert(ARow);
    m_gridSink.restart(ARow);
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
    const bool cancelled = m_cancelled.erase(worker.get()) > 0;
    if (m_cancelled.empty())
        m_cutTimer.stop();
    const bool ownRecord = rowHasRecord(row) && ResultList[indexOfRow(row)].hThread == worker;
    if (ownRecord)
        ResultList[indexOfRow(row)].hThread.reset();
    m_rowsUnderWay.erase(row);
    // A transfer that completed before the cut reached it stays complete.
    const bool cut = cancelled && !worker->completedTarget();
    if (cut) {
        QFile::remove(worker->temporaryName());
        if (ownRecord)
            restoreReadyRow(row, *worker);
    }
    emit downloadEnded(cut);
}

void DownloadCommands::restoreReadyRow(int row, const TDownloadThread &worker)
{
    ResultGrid &grid = *m_form.AdvStringGrid;
    grid.removeProgress(ResultGrid::StatusColumn, row);
    grid.setCell(ResultGrid::StatusColumn, row, QString());
    grid.setCellDetail(ResultGrid::StatusColumn, row, QString());
    grid.addButton(ResultGrid::StatusColumn, row, ResultGrid::DownloadButtonWidth,
                   ResultGrid::ButtonHeight, ResultGrid::DownloadCaption);
    // "download" resolves the track page again, so the record gets it back.
    if (const TrackLink *link = trackLink(row); link && link->file == worker.url) {
        ResultList[indexOfRow(row)].url = link->page;
        m_trackLinks.erase(row);
    }
}

DownloadCommands::RowState DownloadCommands::rowState(int row) const
{
    if (m_form.isSearching() || !rowHasRecord(row))
        return RowState::None;
    const ResultGrid &grid = *m_form.AdvStringGrid;
    if (ResultList[indexOfRow(row)].hThread)
        return RowState::Downloading;
    if (isUnderWay(row))
        return RowState::Resolving;
    const QString caption = grid.buttonText(ResultGrid::StatusColumn, row);
    if (caption == ResultGrid::DownloadCaption)
        return RowState::Ready;
    if (!caption.isEmpty())
        return RowState::Finished;
    return grid.hasProgress(ResultGrid::StatusColumn, row) ? RowState::Failed : RowState::None;
}

void DownloadCommands::cancel(int row)
{
    if (rowState(row) == RowState::Resolving) {
        // The command waiting for it goes on at once, and starts nothing.
        if (const auto lookup = m_lookups.find(row); lookup != m_lookups.end())
            lookup->second->cancel();
        return;
    }
    if (rowState(row) != RowState::Downloading)
        return;
    const std::shared_ptr<TDownloadThread> &worker = ResultList[indexOfRow(row)].hThread;
    if (!worker->started() || !m_cancelled.insert(worker.get()).second)
        return;
    // No pause on this thread: the cut is repeated until the worker, perhaps
    // still connecting, has been reached.
    worker->CutIfConnected();
    m_cutTimer.start();
}

void DownloadCommands::cutCancelled()
{
    for (const std::shared_ptr<TDownloadThread> &worker : m_workers) {
        if (m_cancelled.contains(worker.get()) && !worker->done.load(std::memory_order_acquire))
            worker->CutIfConnected();
    }
}

void DownloadCommands::retry(int row)
{
    if (refusingNewDownloads() || rowState(row) != RowState::Failed)
        return;
    Tmp3 &record = ResultList[indexOfRow(row)];
    // The file address found before; the track page is not asked again.
    const QString resolved = record.engine == EngineAudiko ? record.url : QString();
    // A failure before the start leaves the row failed, as it was.
    start(ResultGrid::StatusColumn, row, resolved);
    m_form.AdvStringGrid->setCell(ResultGrid::StatusColumn, row, QString());
}

void DownloadCommands::restoreFailureMark(int row)
{
    if (rowState(row) == RowState::Failed)
        m_gridSink.markFailure(row);
}

const DownloadCommands::TrackLink *DownloadCommands::trackLink(int row) const
{
    const auto found = m_trackLinks.find(row);
    if (found == m_trackLinks.end() || !rowHasRecord(row) ||
        ResultList[indexOfRow(row)].url != found->second.file)
        return nullptr;
    return &found->second;
}

QString DownloadCommands::trackPage(int row) const
{
    if (m_form.isSearching() || !rowHasRecord(row))
        return {};
    const TrackLink *link = trackLink(row);
    return link ? link->page : ResultList[indexOfRow(row)].url;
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
