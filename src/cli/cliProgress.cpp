/*
 * Starts one TDownloadThread per picked record with this object as its sink, keeps a Line per row
 * and counts those still running. waitForAll runs a local event loop: on a terminal a timer
 * redraws every line in place, and a check timer polls the stop flag and quits once the count
 * reaches zero. The sink callbacks find a line by its row and update it; finish ends it once and,
 * off a terminal, prints its last line. The destructor cuts and joins any worker still alive.
 */
#include "cli/cliProgress.h"

#include "cli/cliOutput.h"
#include "cli/cliSafeText.h"
#include "workers/downloadUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

namespace {

constexpr int BarWidth = 20;
constexpr int RedrawMilliseconds = 200;
constexpr int CheckMilliseconds = 50;

// Set only by requestStop and read by the check timer; a signal handler may store only to a
// volatile sig_atomic_t.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

// Ctrl+C and SIGTERM only set a flag while downloads run, so that the
// transfers can be cut and nothing half-written stays behind.
class StopSignals
{
public:
    StopSignals()
    {
        // Cleared first, so a stop left from an earlier waitForAll does not cut new downloads at
        // once.
        stopRequested = 0;
        m_interrupt = std::signal(SIGINT, requestStop);
        m_terminate = std::signal(SIGTERM, requestStop);
    }
    ~StopSignals()
    {
        std::signal(SIGINT, m_interrupt);
        std::signal(SIGTERM, m_terminate);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    void (*m_interrupt)(int) = SIG_DFL;
    void (*m_terminate)(int) = SIG_DFL;
};

} // namespace

CliProgress::CliProgress(bool terminal, std::FILE *out) : m_terminal(terminal), m_out(out) {}

CliProgress::~CliProgress()
{
    // Only reached early when something threw: nothing may outlive its thread.
    for (const auto &line : m_lines) {
        // Every unfinished worker is cut before any is joined, so no wait holds up the cut of the
        // next.
        if (line->worker && !line->worker->done.load(std::memory_order_acquire))
            line->worker->CutIfConnected();
    }
    for (const auto &line : m_lines) {
        if (line->worker)
            line->worker->WaitFor();
    }
}

void CliProgress::start(int row, const Tmp3 &record)
{
    auto line = std::make_unique<Line>();
    line->row = row;
    line->name = CliSafeText::forTerminal(record.filename);
    auto worker = std::make_shared<TDownloadThread>();
    worker->url = record.url;
    worker->path = record.path;
    worker->filename = record.filename;
    worker->row = row;
    worker->uiContext = this;
    worker->sink = this;
    line->worker = worker;
    m_lines.push_back(std::move(line));
    // Counted before Start, so finish never decrements for a worker not yet counted.
    ++m_running;
    worker->Start();
}

int CliProgress::waitForAll()
{
    QEventLoop loop;
    QTimer redrawTimer;
    if (m_terminal) {
        connect(&redrawTimer, &QTimer::timeout, this, [this] { redraw(); });
        redrawTimer.start(RedrawMilliseconds);
        redraw();
    }
    const StopSignals stopSignals;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [this, &loop] {
        if (stopRequested != 0) {
            m_interrupted = true;
            // Asked again each time: a worker still connecting is cut once it is connected.
            for (const auto &line : m_lines)
                line->worker->CutIfConnected();
        }
        if (m_running == 0)
            loop.quit();
    });
    check.start(CheckMilliseconds);
    // With nothing started the loop is skipped; else it runs until the check timer sees no
    // download running.
    if (m_running > 0)
        loop.exec();
    int failed = 0;
    for (const auto &line : m_lines) {
        line->worker->WaitFor();
        failed += line->state == State::Failed ? 1 : 0;
    }
    if (m_terminal)
        redraw();
    return failed;
}

CliProgress::Line *CliProgress::lineOf(std::int32_t row)
{
    for (const auto &line : m_lines) {
        if (line->row == row)
            return line.get();
    }
    return nullptr;
}

void CliProgress::downloadProgress(std::int32_t row, int percent)
{
    if (Line *line = lineOf(row))
        line->percent = percent;
}

void CliProgress::downloadReceived(std::int32_t row, std::int64_t received, std::int64_t total)
{
    if (Line *line = lineOf(row)) {
        line->meter.add(TransferMeter::Clock::now(), received);
        line->total = total;
    }
}

void CliProgress::downloadCompleted(std::int32_t row)
{
    if (Line *line = lineOf(row))
        finish(*line, State::Completed);
}

void CliProgress::downloadFailed(std::int32_t row, const DownloadFailure & /*failure*/)
{
    if (Line *line = lineOf(row))
        finish(*line, State::Failed);
}

void CliProgress::finish(Line &line, State state)
{
    // A row reported twice counts once, by whichever report came first.
    if (line.state != State::Running)
        return;
    line.state = state;
    if (state == State::Completed)
        line.percent = 100;
    --m_running;
    if (!m_terminal) {
        // The only output off a terminal: the finished line, without a bar.
        const QByteArray text = this->text(line).toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), m_out);
        std::fflush(m_out);
    }
}

QString CliProgress::text(const Line &line) const
{
    QString status;
    switch (line.state) {
    case State::Running:
        status = ProgressSummary(line.percent, line.meter.bytesPerSecond(),
                                 line.meter.secondsLeft(line.total));
        break;
    case State::Completed: {
        const auto rate = line.meter.bytesPerSecond();
        // Without a measured rate the saved line leaves the rate out.
        status = rate ? QStringLiteral("100% · %1 · saved").arg(FormatRate(*rate))
                      : QStringLiteral("100% · saved");
        break;
    }
    case State::Failed:
        status = QStringLiteral("failed");
        break;
    }
    QString text = QStringLiteral("%1  %2  ").arg(line.row, 4).arg(line.name);
    if (m_terminal)
        text += CliOutput::bar(line.percent.value_or(0), BarWidth) + u' ';
    return text + status;
}

void CliProgress::redraw()
{
    QByteArray frame;
    // ESC [ n A moves the cursor up over the last frame so this one overwrites it; the first
    // redraw has nothing to climb.
    if (m_drawnLines > 0)
        frame += "\x1b[" + QByteArray::number(m_drawnLines) + 'A';
    for (const auto &line : m_lines)
        frame += "\r\x1b[K" + text(*line).toLocal8Bit() + '\n';
    m_drawnLines = static_cast<int>(m_lines.size());
    std::fwrite(frame.constData(), 1, static_cast<size_t>(frame.size()), m_out);
    std::fflush(m_out);
}
