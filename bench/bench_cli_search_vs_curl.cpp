// belvox-cli listing a 1000-record search of the local site, against curl
// fetching the same result pages one after another in one process. Both are
// whole processes, so each side's start-up is measured too. Twice: on
// loopback as fast as it goes, where start-up dominates, and with every page
// held at the site for a while, as a real site answers.
#include "benchCurl.h"
#include "testsite/testSite.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int Runs = 21;
constexpr auto Held = std::chrono::milliseconds(20);

double milliseconds(const std::function<void()> &body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two sides run in turns, so that a load that comes and goes on the
// machine weighs on both alike; the medians of each side and of the ratios
// of the pairs.
struct Pair
{
    double cli = 0;
    double curl = 0;
    double ratio = 0;
};

Pair inTurns(const std::function<void()> &cli, const std::function<void()> &curl)
{
    std::vector<double> cliTimes, curlTimes, ratios;
    for (int i = 0; i < Runs; ++i) {
        cliTimes.push_back(milliseconds(cli));
        curlTimes.push_back(milliseconds(curl));
        ratios.push_back(cliTimes.back() / curlTimes.back());
    }
    return {median(cliTimes), median(curlTimes), median(ratios)};
}

void runProcess(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(-1);
}

QString firstLine(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).section(u'\n', 0, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestSite site;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BELVOX_SITE"), site.root());
    const QString cli = QStringLiteral(BELVOX_CLI_PROGRAM);
    const QStringList search{QStringLiteral("search"), QStringLiteral("love")};

    int rows = 0;
    auto runCli = [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(cli, search);
        process.waitForFinished(-1);
        rows = static_cast<int>(process.readAllStandardOutput().count('\n'));
    };

    site.clearRequests();
    runCli(); // warm-up, and the page addresses for curl
    const QStringList curlArguments = curlFetchingLoggedPages(site);
    const auto pages = site.requests().size();

    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage =
        load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("unknown");
    std::printf("conditions: %zu result pages, %d rows, median of %d runs each, the two sides "
                "in turns, site on 127.0.0.1 in this process, %u hardware threads, load average "
                "%s\n",
                pages, rows, Runs, std::thread::hardware_concurrency(), loadAverage.constData());
    std::printf("            %s; %s\n", qPrintable(firstLine(cli, {QStringLiteral("--version")})),
                qPrintable(firstLine(QStringLiteral("curl"), {QStringLiteral("--version")})));

    const QString curl = QStringLiteral("curl");
    const QStringList version{QStringLiteral("--version")};
    const Pair start = inTurns([&] { runProcess(cli, version, environment); },
                               [&] { runProcess(curl, version, environment); });
    std::printf("start-up (--version): belvox-cli %.2f ms, curl %.2f ms\n", start.cli, start.curl);

    const auto runCurl = [&] { runProcess(curl, curlArguments, environment); };
    const Pair fast = inTurns(runCli, runCurl);
    std::printf("pages sent at once: belvox-cli %.2f ms, curl %.2f ms, ratio %.3f (median of the "
                "pairs %.3f; less each side's start-up: %.3f)\n",
                fast.cli, fast.curl, fast.cli / fast.curl, fast.ratio,
                (fast.cli - start.cli) / (fast.curl - start.curl));

    site.setPagePace({.hold = Held});
    const Pair held = inTurns(runCli, runCurl);
    std::printf("every page held %lld ms: belvox-cli %.2f ms, curl %.2f ms, ratio %.3f (median of "
                "the pairs %.3f; goal: at most 1.05)\n",
                static_cast<long long>(Held.count()), held.cli, held.curl, held.cli / held.curl,
                held.ratio);
    return 0;
}
