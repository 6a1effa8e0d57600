#include "cli/makeCommand.h"

#include "cli/cliOptions.h"
#include "cli/cliOutput.h"
#include "cli/makeOptions.h"
#include "media/ringtoneMaker.h"
#include "rules/settings/windowSettings.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

enum MakeStatus
{
    MadeIt = 0,
    CannotReadOrWrite = 2,
    BadTimes = 64,
    Interrupted = 130,
};

constexpr int BarWidth = 20;

std::atomic<bool> cancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void requestCancel(int)
{
    cancelRequested.store(true, std::memory_order_relaxed);
}

// Ctrl+C and SIGTERM while the ringtone is made only ask it to stop, so that
// its temporary file is removed before the program ends.
class CancelOnSignals
{
public:
    CancelOnSignals()
    {
        cancelRequested = false;
        m_interrupt = std::signal(SIGINT, requestCancel);
        m_terminate = std::signal(SIGTERM, requestCancel);
    }
    ~CancelOnSignals()
    {
        std::signal(SIGINT, m_interrupt);
        std::signal(SIGTERM, m_terminate);
    }
    CancelOnSignals(const CancelOnSignals &) = delete;
    CancelOnSignals &operator=(const CancelOnSignals &) = delete;

private:
    void (*m_interrupt)(int) = SIG_DFL;
    void (*m_terminate)(int) = SIG_DFL;
};

void writeText(std::FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stream);
    std::fflush(stream);
}

int fail(int status, const QString &message)
{
    writeText(stderr, "belvox-cli: " + message.toLocal8Bit() + '\n');
    return status;
}

// The progress line, redrawn in place on a terminal and only when its
// percentage changes.
class MakeProgress
{
public:
    explicit MakeProgress(bool terminal) : m_terminal(terminal) {}
    void show(double fraction)
    {
        const int percent = int(fraction * 100);
        if (!m_terminal || percent == m_percent)
            return;
        m_percent = percent;
        writeText(stdout, ("\rMaking ringtone " + CliOutput::bar(percent, BarWidth) +
                           QStringLiteral(" %1%").arg(percent, 3))
                              .toLocal8Bit());
    }
    void clear()
    {
        if (m_terminal && m_percent >= 0)
            writeText(stdout, "\r\033[K");
        m_percent = -1;
    }

private:
    bool m_terminal;
    int m_percent = -1;
};

} // namespace

int RunMakeCommand(const QStringList &arguments)
{
    const auto parsed = ParseMakeArguments(arguments);
    if (const auto *error = std::get_if<MakeUsageError>(&parsed)) {
        writeText(stderr, CliUsageText().toLocal8Bit());
        return fail(BadTimes, error->message);
    }
    const MakeOptions &options = std::get<MakeOptions>(parsed);
    if (options.help) {
        writeText(stdout, CliUsageText().toLocal8Bit());
        return MadeIt;
    }

    RingtoneMaker::Request request;
    request.input = options.input;
    request.selection = options.selection;
    request.level = options.level;
    if (options.output)
        request.output = *options.output;
    else
        request.folder =
            options.folder ? QFileInfo(*options.folder).absoluteFilePath() : StoredDownloadFolder();
    MakeProgress progress(isatty(fileno(stdout)) != 0);
    request.progress = [&progress](double fraction) { progress.show(fraction); };
    CancelOnSignals cancelOnSignals;
    request.cancel = &cancelRequested;

    const RingtoneMaker::Result result = RingtoneMaker::make(request);
    progress.clear();
    switch (result.failure) {
    case RingtoneMaker::Failure::None:
        writeText(stdout, QDir::toNativeSeparators(result.path).toLocal8Bit() + '\n');
        return MadeIt;
    case RingtoneMaker::Failure::Selection:
        return fail(BadTimes, result.message);
    case RingtoneMaker::Failure::Cancelled:
        return fail(Interrupted, QStringLiteral("interrupted; nothing was written"));
    case RingtoneMaker::Failure::Input:
    case RingtoneMaker::Failure::Output:
        break;
    }
    return fail(CannotReadOrWrite, result.message);
}
