#include "cli/cliProgressFrame.h"

#include "cli/cliColumns.h"
#include "cli/cliOutput.h"

#include <algorithm>
#include <iterator>

namespace CliProgressFrame {

namespace {

// The bar's widths, widest first: a narrower one leaves the name more room.
constexpr int BarWidths[] = {20, 10};
// The room a name should keep before the bar narrows or goes.
constexpr int NameColumnsBeforeTheBar = 24;
constexpr int Gap = 2; // between the columns of a line

QString rowText(int row)
{
    return QStringLiteral("%1  ").arg(row, 4);
}

// Where the parts of the lines of one frame go: every name cut to the same
// width, so the bars and the statuses stand in line.
struct Layout
{
    int nameColumns = 1;
    int barWidth = 0; // 0: no bar
};

Layout layoutFor(const std::vector<const CliJobView *> &jobs, int columns)
{
    int statusColumns = 0;
    int nameColumns = 0;
    for (const CliJobView *job : jobs) {
        statusColumns = std::max(statusColumns, CliColumns::width(job->status));
        nameColumns = std::max(nameColumns, CliColumns::width(job->name));
    }
    const int room = columns - CliColumns::width(rowText(0)) - Gap - statusColumns;
    const auto leftBeside = [room](int bar) { return room - bar - 3; }; // "[", "]", a space
    // The widest bar beside whole names; else the narrowest beside names that
    // keep enough room; else no bar.
    for (const int bar : BarWidths) {
        if (leftBeside(bar) >= nameColumns)
            return {nameColumns, bar};
    }
    const int narrowest = BarWidths[std::size(BarWidths) - 1];
    if (leftBeside(narrowest) >= std::min(nameColumns, NameColumnsBeforeTheBar))
        return {leftBeside(narrowest), narrowest};
    return {std::clamp(room, 1, std::max(nameColumns, 1)), 0};
}

QString fitted(const CliJobView &job, const Layout &layout, int columns)
{
    const QString name = CliColumns::elideMiddle(job.name, layout.nameColumns);
    QString line =
        rowText(job.row) + name + QString(layout.nameColumns - CliColumns::width(name) + Gap, u' ');
    if (layout.barWidth > 0)
        line += CliOutput::bar(job.percent.value_or(0), layout.barWidth) + u' ';
    return CliColumns::cut(line + job.status, columns);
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
    const auto done =
        count([](const CliJobView &job) { return job.phase == CliJobView::Phase::Saved; });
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
    const Layout layout = layoutFor(shown, columns);
    QStringList lines;
    for (const CliJobView *job : shown)
        lines.append(fitted(*job, layout, columns));
    lines.append(CliColumns::cut(summary(jobs), columns));
    return lines;
}

} // namespace CliProgressFrame
