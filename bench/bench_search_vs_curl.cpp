// A whole search that collects 1000+ records from the local site, against curl
// fetching the same pages one after another over one connection.
#include "benchCurl.h"
#include "net/httpClient.h"
#include "testsite/testSite.h"
#include "workers/apiAudikoGet.h"

#include <QCoreApplication>
#include <QProcess>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    HttpClient::globalInit();
    TestSite site;
    qputenv("BELVOX_SITE", site.root().toUtf8());

    size_t records = 0;
    auto runSearch = [&] {
        TResultList list;
        std::atomic<bool> done{false};
        TapiAudikoGetThread worker;
        worker.query = QStringLiteral("love");
        worker.list = &list;
        worker.done = &done;
        worker.Execute();
        records = list.size();
    };

    runSearch(); // warm-up, and the page addresses for curl
    const QStringList curlArguments = curlFetchingLoggedPages(site);
    const auto pages = site.requests().size();

    const int runs = 15;
    const double searchMs = medianMilliseconds(runs, runSearch);
    const double curlMs = medianCurlMilliseconds(runs, curlArguments);
    std::printf("search: %zu records over %zu pages in %.2f ms (median of %d)\n", records, pages,
                searchMs, runs);
    std::printf("curl, same %zu pages on one connection: %.2f ms\n", pages, curlMs);
    std::printf("ratio search / curl: %.3f\n", searchMs / curlMs);
    return 0;
}
