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

#include <chrono>
#include <thread>

namespace {

constexpr int Runs = 15;
constexpr auto Held = std::chrono::milliseconds(20);

double medianProcessMilliseconds(const QString &program, const QStringList &arguments,
                                 const QProcessEnvironment &environment)
{
    return medianMilliseconds(Runs, [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(-1);
    });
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
    std::printf("conditions: %zu result pages, %d rows, median of %d runs each, site on "
                "127.0.0.1 in this process, %u hardware threads, load average %s\n",
                pages, rows, Runs, std::thread::hardware_concurrency(), loadAverage.constData());
    std::printf("            %s; %s\n", qPrintable(firstLine(cli, {QStringLiteral("--version")})),
                qPrintable(firstLine(QStringLiteral("curl"), {QStringLiteral("--version")})));

    const double cliStart =
        medianProcessMilliseconds(cli, {QStringLiteral("--version")}, environment);
    const double curlStart = medianProcessMilliseconds(QStringLiteral("curl"),
                                                       {QStringLiteral("--version")}, environment);
    std::printf("start-up (--version): belvox-cli %.2f ms, curl %.2f ms\n", cliStart, curlStart);

    const double cliMs = medianMilliseconds(Runs, runCli);
    const double curlMs = medianCurlMilliseconds(Runs, curlArguments);
    std::printf("pages sent at once: belvox-cli %.2f ms, curl %.2f ms, ratio %.3f "
                "(less each side's start-up: %.3f)\n",
                cliMs, curlMs, cliMs / curlMs, (cliMs - cliStart) / (curlMs - curlStart));

    site.setPagePace({.hold = Held});
    const double heldCliMs = medianMilliseconds(Runs, runCli);
    const double heldCurlMs = medianCurlMilliseconds(Runs, curlArguments);
    std::printf("every page held %lld ms: belvox-cli %.2f ms, curl %.2f ms, ratio %.3f "
                "(goal: at most 1.05)\n",
                static_cast<long long>(Held.count()), heldCliMs, heldCurlMs,
                heldCliMs / heldCurlMs);
    return 0;
}
