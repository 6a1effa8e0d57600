#pragma once

#include "cli/cliTerminal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One download as its progress line shows it.
struct CliJobView
{
    enum class Phase
    {
        Waiting, // not started: more picks than --jobs
        Running, // its file being found or received
        Saved,
        Failed,
        Interrupted,
    };
    int row = 0;
    QString name;   // the file name, or the artist and title before it is known
    QString status; // "waiting", "42% · 1.2 MB/s · 3 s left", "failed: HTTP 404"…
    std::optional<int> percent;
    Phase phase = Phase::Waiting;

    bool ended() const { return phase != Phase::Waiting && phase != Phase::Running; }
};

// How belvox-cli draws its downloads.
namespace CliProgressFrame {

// "  12  name  status": the line a file gets in a log when it ends.
QString logLine(const CliJobView &job);

// The lines of one redraw on a terminal of size, none wider than its columns
// less one (so none wraps) and at most rows less one of them: every download
// in the order picked when they all fit, else the running ones first, then
// the ended, then the waiting, as many as fit; and last the summary. A name
// too long for its line loses its middle.
QStringList terminalLines(const std::vector<CliJobView> &jobs, CliTerminalSize size);

// "3 done, 5 waiting": the files saved and the downloads not yet started,
// followed by ", 1 failed" and ", 2 interrupted" when there are such.
QString summary(const std::vector<CliJobView> &jobs);

} // namespace CliProgressFrame
