/*
 * Runs each pick through stages: reading its track page on a thread of its own, getting a file
 * name in pick order, then receiving the file on a TDownloadThread. Every Job is changed only on
 * this object's thread. The page threads post their result back through a queued call, and the
 * worker reports through the DownloadSink callbacks using the job's index as its row. m_active
 * counts the jobs that hold a slot, at most the jobs setting at once. run spins an event loop,
 * polled by a timer, until finished() holds. end settles a job only once and gives its slot back,
 * unless a worker still runs.
 */
#include "cli/cliDownloads.h"

#include "cli/cliColumns.h"
#include "cli/cliSafeText.h"
#include "cli/cliStop.h"
#include "net/clientSetup.h"
#include "rules/tracks/downloadFileName.h"
#include "workers/downloadUnit.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <unistd.h>

namespace {

// The terminal frame is repainted five times a second, while the end of the run and terminal
// resizes are checked every 50 ms.
constexpr int RedrawMilliseconds = 200;
constexpr int CheckMilliseconds = 50;

} // namespace

struct CliDownloads::Job
{
    enum class Step
    {
        Waiting,
        Resolving,
        Resolved, // its file's address known, waiting for the picks before it to be named
        Downloading,
        Ended,
    };

    // index is the job's place in m_jobs; the worker receives it as its row, so the sink callbacks
    // can find the job again.
    size_t index = 0;
    Tmp3 record;
    CliJobView view;
    Step step = Step::Waiting;
    QString fileUrl;
    // This is shared with the page thread, so a stop can cancel its request while the job keeps
    // its own copy.
    std::shared_ptr<RequestCancel> cancel = std::make_shared<RequestCancel>();
    std::thread resolver;
    std::unique_ptr<TDownloadThread> worker;
    TransferMeter meter;
    // -1 until the worker reports a total.
    std::int64_t total = -1;
    // Whether this job is counted in m_active; it is cleared exactly once, by end or workerEnded.
    bool holdsSlot = false;
};

CliDownloads::CliDownloads(Settings settings, CliStream &out, bool terminal)
    : m_settings(std::move(settings)), m_out(out), m_terminal(terminal)
{
}

CliDownloads::~CliDownloads()
{
    // Only reached early when something threw: nothing may outlive its thread.
    for (const auto &job : m_jobs) {
        // Every job is cancelled before any is joined, so all the waits run at once instead of one
        // after another.
        job->cancel->cancel();
        if (job->worker)
            job->worker->Cancel();
    }
    for (const auto &job : m_jobs) {
        if (job->resolver.joinable())
            job->resolver.join();
        if (job->worker)
            job->worker->WaitFor();
    }
}

void CliDownloads::add(int row, const Tmp3 &record)
{
    auto job = std::make_unique<Job>();
    // The index is taken before the push, so it equals the job's place in m_jobs.
    job->index = m_jobs.size();
    job->record = record;
    job->view.row = row;
    job->view.name =
        CliSafeText::forTerminal(record.artist + QStringLiteral(" --- ") + record.title);
    job->view.status = QStringLiteral("waiting");
    m_jobs.push_back(std::move(job));
}

int CliDownloads::run()
{
    QEventLoop loop;
    // The stop arrives on the watcher's thread; the jobs are this thread's.
    const CliStop::Listener stop([this] {
        QMetaObject::invokeMethod(
            this, [this] { stopAll(); }, Qt::QueuedConnection);
    });
    CliResizeWatch resize;
    QTimer redrawTimer;
    if (m_terminal) {
        connect(&redrawTimer, &QTimer::timeout, this, [this] { redraw(); });
        redrawTimer.start(RedrawMilliseconds);
    }
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [this, &loop, &resize] {
        if (m_terminal && resize.changed())
            redraw();
        if (finished())
            loop.quit();
    });
    check.start(CheckMilliseconds);
    // A stop that came before the run began ends the waiting jobs at once, and then startMore
    // starts nothing.
    if (CliStop::requested())
        stopAll();
    startMore();
    if (m_terminal)
        redraw();
    // With no picks, finished() already holds, so the loop is never entered.
    if (!finished())
        loop.exec();
    // A last frame shows every job in its final state.
    if (m_terminal)
        redraw();
    int failed = 0;
    for (const auto &job : m_jobs)
        failed += job->view.phase == CliJobView::Phase::Failed ? 1 : 0;
    return failed;
}

bool CliDownloads::finished() const
{
    // After a stop, jobs that never started do not keep the run open; it only waits for the active
    // ones to let go.
    return m_active == 0 && (m_stopped || m_nextToStart == m_jobs.size());
}

void CliDownloads::startMore()
{
    // Jobs are taken in pick order while a slot is free.
    while (!m_stopped && m_active < m_settings.jobs && m_nextToStart < m_jobs.size()) {
        Job &job = *m_jobs[m_nextToStart++];
        job.holdsSlot = true;
        ++m_active;
        resolve(job);
    }
}

void CliDownloads::resolve(Job &job)
{
    job.step = Job::Step::Resolving;
    job.view.phase = CliJobView::Phase::Running;
    job.view.status = QStringLiteral("reading the track page");
    try {
        // One client per request, the stored proxy applied, as in the window.
        job.resolver = std::thread([this, index = job.index, trackUrl = job.record.url,
                                    cancel = job.cancel, proxy = m_settings.proxy,
                                    format = m_settings.format] {
            QString fileUrl;
            try {
                HttpClient client;
                ApplyCommonSetup(client, proxy);
                const RequestCancel::Binding bound(*cancel, client, "The download was cancelled");
                fileUrl = LinkResolution::resolve(client, trackUrl, format);
            } catch (...) {
                // No address: reported as a track without a file.
            }
            QMetaObject::invokeMethod(
                this, [this, index, fileUrl] { resolved(index, fileUrl); }, Qt::QueuedConnection);
        });
    } catch (const std::exception &error) {
        // When the thread cannot be created, end fails the job and gives its slot back, because it
        // has no worker.
        end(job, CliJobView::Phase::Failed,
            QStringLiteral("failed: ") + QString::fromLocal8Bit(error.what()));
    }
}

void CliDownloads::resolved(size_t index, const QString &fileUrl)
{
    Job &job = *m_jobs[index];
    // Joining here returns at once: posting this call was the thread's last act.
    job.resolver.join(); // its last act was to post this
    // A job that has already ended is left as it is.
    if (job.step != Job::Step::Resolving)
        return;
    if (m_stopped) {
        end(job, CliJobView::Phase::Interrupted, QStringLiteral("interrupted"));
    } else if (fileUrl.isEmpty()) {
        note(QStringLiteral("belvox-cli: no file found for row %1: %2")
                 .arg(job.view.row)
                 .arg(job.view.name));
        end(job, CliJobView::Phase::Failed, QStringLiteral("failed: no file found"));
    } else {
        job.fileUrl = fileUrl;
        // The job keeps its slot while it waits to be named.
        job.step = Job::Step::Resolved;
    }
    startNamedInOrder();
}

void CliDownloads::startNamedInOrder()
{
    // Names are given in the order picked, so that of two picks with one
    // name the later one is numbered, however their pages arrived.
    while (m_nextToName < m_nextToStart) {
        Job &job = *m_jobs[m_nextToName];
        // A pick still reading its page holds back every later one. For example, if picks 1 and 2
        // share a name and 2 resolves first, 2 waits; then 1 claims the plain name and 2 gets the
        // numbered one. Ended jobs are passed over.
        if (job.step == Job::Step::Resolving)
            return;
        if (job.step == Job::Step::Resolved)
            startDownload(job);
        ++m_nextToName;
    }
}

void CliDownloads::startDownload(Job &job)
{
    const QString name =
        m_names.claim(DownloadFileName::compose(job.record.artist, job.record.title, job.fileUrl));
    job.view.name = CliSafeText::forTerminal(name);
    job.view.status = QStringLiteral("connecting");
    job.step = Job::Step::Downloading;
    auto worker = std::make_unique<TDownloadThread>();
    worker->url = job.fileUrl;
    worker->path = m_settings.folder;
    worker->filename = name;
    // This row is the index the sink callbacks give back.
    worker->row = static_cast<std::int32_t>(job.index);
    worker->uiContext = this;
    worker->sink = this;
    // This runs on this object's thread, because uiContext is this object.
    worker->onDone = [this, index = job.index] { workerEnded(*m_jobs[index]); };
    try {
        worker->Start();
        // If Start throws, the worker is never kept, so end below sees no worker and gives the
        // slot back.
        job.worker = std::move(worker);
    } catch (const std::exception &error) {
        end(job, CliJobView::Phase::Failed,
            QStringLiteral("failed: ") + QString::fromLocal8Bit(error.what()));
    }
}

void CliDownloads::workerEnded(Job &job)
{
    // The thread is waited for and released before end runs, so end sees no worker and gives the
    // slot back itself.
    job.worker->WaitFor();
    job.worker.reset();
    if (job.step != Job::Step::Ended)
        end(job, CliJobView::Phase::Failed, QStringLiteral("failed"));
    if (job.holdsSlot) {
        job.holdsSlot = false;
        --m_active;
        startMore();
    }
}

void CliDownloads::downloadProgress(std::int32_t job, int percent)
{
    m_jobs[static_cast<size_t>(job)]->view.percent = percent;
}

void CliDownloads::downloadReceived(std::int32_t index, std::int64_t received, std::int64_t total)
{
    Job &job = *m_jobs[static_cast<size_t>(index)];
    job.meter.add(TransferMeter::Clock::now(), received);
    job.total = total;
    // The status combines the last percent with the meter's rate and time left, using the time of
    // this report.
    job.view.status =
        ProgressSummary(job.view.percent, job.meter.bytesPerSecond(), job.meter.secondsLeft(total));
}

void CliDownloads::downloadCompleted(std::int32_t index)
{
    Job &job = *m_jobs[static_cast<size_t>(index)];
    job.view.percent = 100;
    const auto rate = job.meter.bytesPerSecond();
    end(job, CliJobView::Phase::Saved,
        rate ? QStringLiteral("100% · %1 · saved").arg(FormatRate(*rate))
             : QStringLiteral("100% · saved"));
}

void CliDownloads::downloadFailed(std::int32_t index, const DownloadFailure &failure)
{
    Job &job = *m_jobs[static_cast<size_t>(index)];
    // A cancelled download, or any failure after a stop, counts as interrupted, so it is not among
    // run's failures.
    if (failure.cancelled || m_stopped)
        end(job, CliJobView::Phase::Interrupted, QStringLiteral("interrupted"));
    else
        end(job, CliJobView::Phase::Failed,
            QStringLiteral("failed: ") + CliSafeText::forTerminal(failure.reason));
}

void CliDownloads::end(Job &job, CliJobView::Phase phase, const QString &status)
{
    // The first end wins, so a late report cannot change a job's outcome.
    if (job.step == Job::Step::Ended)
        return;
    const bool started = job.step != Job::Step::Waiting;
    job.step = Job::Step::Ended;
    job.view.phase = phase;
    job.view.status = status;
    // Off a terminal, a log line is written only for jobs that began, so picks ended by a stop
    // before they started write nothing.
    if (!m_terminal && started)
        m_out.write(CliProgressFrame::logLine(job.view).toLocal8Bit() + '\n');
    // A job whose worker still runs keeps its slot until workerEnded, so m_active keeps counting
    // the thread until it has been waited for.
    if (!job.worker && job.holdsSlot) {
        job.holdsSlot = false;
        --m_active;
        startMore();
    }
}

void CliDownloads::stopAll()
{
    m_stopped = true;
    for (const auto &job : m_jobs) {
        switch (job->step) {
        case Job::Step::Waiting:
        case Job::Step::Resolved:
            end(*job, CliJobView::Phase::Interrupted, QStringLiteral("interrupted"));
            break;
        // The job ends when resolved sees m_stopped.
        case Job::Step::Resolving:
            job->cancel->cancel();
            break;
        // The end comes through downloadFailed or workerEnded.
        case Job::Step::Downloading:
            // Also ends a request still connecting, at once.
            job->worker->Cancel();
            break;
        case Job::Step::Ended:
            break;
        }
    }
}

void CliDownloads::note(const QString &line)
{
    // On a terminal a line of its own would tear the frame being redrawn.
    if (m_terminal)
        m_notes.append(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void CliDownloads::redraw()
{
    // When the terminal size cannot be read, a default-constructed size is used.
    const CliTerminalSize size = CliReadTerminalSize(STDOUT_FILENO).value_or(CliTerminalSize{});
    std::vector<CliJobView> views;
    views.reserve(m_jobs.size());
    for (const auto &job : m_jobs)
        views.push_back(job->view);
    const QStringList lines = CliProgressFrame::terminalLines(views, size);
    QByteArray frame;
    // The last frame's lines, counted again at today's width: a terminal that
    // narrowed has wrapped them.
    int up = 0;
    for (const int width : m_drawnWidths)
        up += std::max(1, (width + size.columns - 1) / size.columns);
    // The climb is capped at one less than the terminal's rows.
    up = std::min(up, size.rows - 1);
    if (up > 0)
        frame += "\r\x1b[" + QByteArray::number(up) + 'A';
    m_drawnWidths.clear();
    for (const QString &line : lines) {
        // Each line is cleared before it is written, so nothing of a longer old line remains.
        frame += "\r\x1b[K" + line.toLocal8Bit() + '\n';
        m_drawnWidths.push_back(CliColumns::width(line));
    }
    frame += "\x1b[J"; // what is left of a longer frame
    m_out.write(frame);
}
