#include "cli/cliProgressFrame.h"

#include "cli/cliColumns.h"
#include "cli/cliOutput.h"

#include <algorithm>

namespace CliProgressFrame {

namespace {

constexpr int BarWidth = 20;
// Below this many columns for the name, the bar gives way to it.
constexpr int NameColumnsBeforeTheBar = 12;

QString rowText(int row)
{
    return QStringLiteral("%1  ").arg(row, 4);
}

// One job's line in at most columns.
QString fitted(const CliJobView &job, int columns)
{
    const QString head = rowText(job.row);
    QString tail = QStringLiteral("  ") + CliOutput::bar(job.percent.value_or(0), BarWidth) + u' ' +
                   job.status;
    int nameColumns = columns - CliColumns::width(head) - CliColumns::width(tail);
    if (nameColumns < std::min(NameColumnsBeforeTheBar, CliColumns::width(job.name))) {
        tail = QStringLiteral("  ") + job.status;
        nameColumns = columns - CliColumns::width(head) - CliColumns::width(tail);
    }
    const QString line = head + CliColumns::elideMiddle(job.name, std::max(nameColumns, 1)) + tail;
    return CliColumns::cut(line, columns);
}

int rank(CliJobView::Phase phase)
{
    switch (phase) {
    case CliJobView::Phase::Running:
        return 0;
    case CliJobView::Phase::Waiting:
        return 2;
    default:
        return 1;
    }
}

} // namespace

QString logLine(const CliJobView &job)
{
    return rowText(job.row) + job.name + QStringLiteral("  ") + job.status;
}

QString summary(const std::vector<CliJobView> &jobs)
{
    const auto count = [&jobs](auto test) { return std::count_if(jobs.begin(), jobs.end(), test); };
    const auto done = count([](const CliJobView &job) { return job.ended(); });
    const auto waiting =
        count([](const CliJobView &job) { return job.phase == CliJobView::Phase::Waiting; });
    const auto failed =
        count([](const CliJobView &job) { return job.phase == CliJobView::Phase::Failed; });
    const auto interrupted =
        count([](const CliJobView &job) { return job.phase == CliJobView::Phase::Interrupted; });
    QString text = QStringLiteral("%1 done, %2 waiting").arg(done).arg(waiting);
    if (failed > 0)
        text += QStringLiteral(", %1 failed").arg(failed);
    if (interrupted > 0)
        text += QStringLiteral(", %1 interrupted").arg(interrupted);
    return text;
}

QStringList terminalLines(const std::vector<CliJobView> &jobs, CliTerminalSize size)
{
    const int columns = std::max(size.columns - 1, 1);
    const int room = std::max(size.rows - 1, 1) - 1; // the summary takes one
    std::vector<const CliJobView *> shown;
    for (const CliJobView &job : jobs)
        shown.push_back(&job);
    if (static_cast<int>(shown.size()) > room) {
        std::stable_sort(shown.begin(), shown.end(), [](const auto *a, const auto *b) {
            return rank(a->phase) < rank(b->phase);
        });
        shown.resize(static_cast<size_t>(std::max(room, 0)));
    }
    QStringList lines;
    for (const CliJobView *job : shown)
        lines.append(fitted(*job, columns));
    lines.append(CliColumns::cut(summary(jobs), columns));
    return lines;
}

} // namespace CliProgressFrame
