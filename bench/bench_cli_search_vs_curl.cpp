// belvox-cli listing a 1000-record search of the local site, against curl
// fetching the same result pages one after another. Both are whole processes.
#include "benchCurl.h"
#include "testsite/testSite.h"

#include <QCoreApplication>
#include <QProcess>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestSite site;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BELVOX_SITE"), site.root());

    int rows = 0;
    auto runCli = [&] {
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(BELVOX_CLI_PROGRAM),
                  {QStringLiteral("search"), QStringLiteral("love")});
        cli.waitForFinished(-1);
        rows = static_cast<int>(cli.readAllStandardOutput().count('\n'));
    };

    site.clearRequests();
    runCli(); // warm-up, and the page addresses for curl
    const QStringList curlArguments = curlFetchingLoggedPages(site);
    const auto pages = site.requests().size();

    const int runs = 15;
    const double cliMs = medianMilliseconds(runs, runCli);
    const double curlMs = medianCurlMilliseconds(runs, curlArguments);
    std::printf("belvox-cli search: %d rows over %zu pages in %.2f ms (median of %d)\n", rows,
                pages, cliMs, runs);
    std::printf("curl, same %zu pages in sequence: %.2f ms\n", pages, curlMs);
    std::printf("ratio belvox-cli / curl: %.3f\n", cliMs / curlMs);
    return 0;
}
