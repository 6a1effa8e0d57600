/*
 * Runs the make subcommand: parses the arguments, turns the options into a RingtoneMaker request,
 * runs it with a progress line and a cancel flag, and maps the result to an exit status. The
 * progress callback and the stop listener live only for the call of RingtoneMaker::make. The
 * cancel flag is an atomic at namespace scope, so the listener lambda captures nothing and the
 * maker reads the flag through a pointer.
 */
#include "cli/makeCommand.h"

#include "cli/cliOptions.h"
#include "cli/cliOutput.h"
#include "cli/cliStatus.h"
#include "cli/cliStop.h"
#include "cli/makeOptions.h"
#include "media/ringtoneMaker.h"
#include "rules/settings/windowSettings.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int BarWidth = 20;

// Set once the run is stopped (Ctrl+C, SIGTERM, SIGHUP): the maker then
// removes its temporary file and returns.
std::atomic<bool> cancelRequested{false};

void writeText(std::FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stream);
    std::fflush(stream);
}

// The progress line, redrawn in place on a terminal and only when its
// percentage changes.
class MakeProgress
{
public:
    explicit MakeProgress(bool terminal) : m_terminal(terminal) {}
    void show(double fraction)
    {
        // Truncates, so a fraction of 0.999 shows 99; 100 appears only at a fraction of 1.0 or
        // more.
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
        // Erases only a line that was drawn, so a run off a terminal or with no progress writes
        // nothing; \r returns to column 0 and ESC[K clears to the end of the line.
        if (m_terminal && m_percent >= 0)
            writeText(stdout, "\r\033[K");
        m_percent = -1;
    }

private:
    bool m_terminal;
    // -1 means nothing drawn yet, so the first show() at 0% still draws.
    int m_percent = -1;
};

} // namespace

int RunMakeCommand(const QStringList &arguments)
{
    const auto parsed = ParseMakeArguments(arguments);
    if (const auto *error = std::get_if<MakeUsageError>(&parsed)) {
        // A usage error prints the usage on stderr before the one-line message.
        writeText(stderr, CliUsageText().toLocal8Bit());
        return CliFail(ExitUsage, error->message);
    }
    const MakeOptions &options = std::get<MakeOptions>(parsed);
    if (options.help) {
        writeText(stdout, CliUsageText().toLocal8Bit());
        return ExitSuccess;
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
    // Starts from any stop already requested, so a stop that came before the listener existed is
    // not lost.
    cancelRequested = CliStop::requested();
    const CliStop::Listener stopListener([] { cancelRequested = true; });
    request.cancel = &cancelRequested;

    const RingtoneMaker::Result result = RingtoneMaker::make(request);
    // Cleared before any result or error is printed, so that text starts at column 0.
    progress.clear();
    switch (result.failure) {
    case RingtoneMaker::Failure::None:
        writeText(stdout, QDir::toNativeSeparators(result.path).toLocal8Bit() + '\n');
        return ExitSuccess;
    case RingtoneMaker::Failure::Selection:
        return CliFail(ExitUsage, result.message);
    case RingtoneMaker::Failure::Cancelled:
        return CliFail(ExitInterrupted, QStringLiteral("interrupted; nothing was written"));
    // Input and Output failures leave the switch and take the general failure exit below.
    case RingtoneMaker::Failure::Input:
    case RingtoneMaker::Failure::Output:
        break;
    }
    return CliFail(ExitFailure, result.message);
}
