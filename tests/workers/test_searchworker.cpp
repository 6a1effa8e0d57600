// The search worker against the local site: which pages it asks for, when it
// stops, and what survives failures.
#include "net/httpClient.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"
#include "workers/apiAudikoGet.h"

#include <QtTest>

namespace {

// Link text the worker looks for, followed by a page number; it is kept entity-encoded because it
// sits in raw HTML.
const QString NextMarker = QStringLiteral("&amp;place=&amp;order=&amp;tag=&amp;page=");

// A result page with rows numbered first..last, links to the given pages and
// the data path the worker follows.
QString page(int first, int last, const QList<int> &links = {},
             const QString &dataPath = QStringLiteral("/search?q=x&amp;page={page}"))
{
    // Row numbers go into the number cell and the track link; the test reads them back as aid.
    // When first is greater than last, no rows are written.
    QString html = QStringLiteral("<html><body><table>\n");
    for (int i = first; i <= last; ++i)
        html += QStringLiteral("<tr><td class=\"number\">%1</td><td><a href=\"/ringtone/t-%1\">"
                               "Title %1</a><span class=\"artist\">Artist %1</span></td></tr>\n")
                    .arg(i);
    // data-path carries the address template; the worker replaces {page} with the number of the
    // page it follows.
    html += QStringLiteral("</table><div class=\"pager\" data-path=\"") + dataPath +
            QStringLiteral("\">");
    for (int link : links)
        html += QStringLiteral("<a href=\"/search?q=x") + NextMarker + QString::number(link) +
                QStringLiteral("\">%1</a>").arg(link);
    return html + QStringLiteral("</div></body></html>");
}

// What the worker writes to while it runs; the tests read it after Execute returns.
struct SearchRun
{
    TResultList list;
    std::atomic<bool> done{false};
    QStringList errors;
    // The onPage reports in order, e.g. (1, 2) after a first page with two rows.
    std::vector<std::pair<int, qsizetype>> pages; // as reported: pages read, records so far
};

void runSearch(SearchRun &run, const QString &query,
               const std::optional<HttpProxy> &proxy = std::nullopt)
{
    // Execute runs on this thread, and the callbacks capture run by reference, so everything is in
    // place when runSearch returns.
    TapiAudikoGetThread worker;
    worker.query = query;
    worker.proxy = proxy;
    worker.list = &run.list;
    worker.done = &run.done;
    worker.showError = [&run](const QString &text) { run.errors << text; };
    worker.onPage = [&run](int pages, qsizetype records) {
        run.pages.emplace_back(pages, records);
    };
    worker.Execute();
}

// Request targets in the order the site received them.
QStringList targets(const TestSite &site)
{
    QStringList result;
    for (const LoggedRequest &request : site.requests())
        result << QString::fromUtf8(request.target);
    return result;
}

} // namespace

class TestSearchWorker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{});
        // Points the worker at this test's site root.
        qputenv("BELVOX_SITE", site->root().toUtf8());
    }

    void cleanup() { site.reset(); }

    void followsThePagesAsTheSiteLinksThem()
    {
        site->setResponse(QStringLiteral("/search?q=rain+song"),
                          SiteResponse::html(page(1, 2, {2, 3})));
        site->setResponse(QStringLiteral("/search?q=x&page=2"),
                          SiteResponse::html(page(3, 4, {3})));
        site->setResponse(QStringLiteral("/search?q=x&page=3"), SiteResponse::html(page(5, 5)));
        SearchRun run;
        runSearch(run, QStringLiteral("rain song"));

        // Page 3 is linked from both earlier pages but requested once. The spaces of "rain song"
        // are sent as +.
        QCOMPARE(targets(*site),
                 (QStringList{"/search?q=rain+song", "/search?q=x&page=2", "/search?q=x&page=3"}));
        QCOMPARE(run.list.size(), size_t(5));
        for (size_t i = 0; i < run.list.size(); ++i)
            QCOMPARE(run.list[i].aid, std::int64_t(i + 1));
        QVERIFY(run.done.load());
        // Pages read and records so far after each page: 2 rows, then 2 more, then 1.
        const std::vector<std::pair<int, qsizetype>> reported{{1, 2}, {2, 4}, {3, 5}};
        QCOMPARE(run.pages, reported);
        for (const LoggedRequest &request : site->requests())
            QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
    }

    void dataPathEntitiesAndPlaceholderAreReplaced()
    {
        site->setResponse(
            QStringLiteral("/search?q=rain"),
            SiteResponse::html(page(
                1, 1, {2}, QStringLiteral(" /list?term=rain&amp;p={page}&amp;again={page} "))));
        SearchRun run;
        runSearch(run, QStringLiteral("rain"));
        QCOMPARE(targets(*site), (QStringList{"/search?q=rain", "/list?term=rain&p=2&again=2"}));
    }

    void pageTwoMarkerIsFoundInsideALinkToPageTwentyOne()
    {
        site->setResponse(QStringLiteral("/search?q=abc"), SiteResponse::html(page(1, 1, {21})));
        SearchRun run;
        runSearch(run, QStringLiteral("abc"));
        // The only link is to page 21, yet its marker plus "2" is a prefix of "...page=21", so the
        // worker follows page 2.
        QCOMPARE(targets(*site), (QStringList{"/search?q=abc", "/search?q=x&page=2"}));
    }

    void stopsAtOneThousandRecords_data()
    {
        QTest::addColumn<int>("firstPageRows");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("records");
        // 999 rows are under 1000, so page 2 is fetched, giving 999 + 5 = 1004. Page 3 is then
        // skipped although it is linked. With 1000 rows the search stops after the first page.
        QTest::addRow("999 fetches one more page") << 999 << 2 << 1004;
        QTest::addRow("1000 stops") << 1000 << 1 << 1000;
    }
    void stopsAtOneThousandRecords()
    {
        QFETCH(int, firstPageRows);
        QFETCH(int, requests);
        QFETCH(int, records);
        site->setResponse(QStringLiteral("/search?q=big"),
                          SiteResponse::html(page(1, firstPageRows, {2, 3})));
        site->setResponse(QStringLiteral("/search?q=x&page=2"),
                          SiteResponse::html(page(1, 5, {3})));
        SearchRun run;
        runSearch(run, QStringLiteral("big"));
        QCOMPARE(int(site->requests().size()), requests);
        QCOMPARE(int(run.list.size()), records);
    }

    void noResultsTextCountsOnlyOnTheFirstPage()
    {
        const QString sorry = QStringLiteral("<p>We can\u2019t find anything</p>");
        site->setResponse(QStringLiteral("/search?q=first"),
                          SiteResponse::html(sorry + page(1, 3, {2})));
        // The no-results text on the first page discards its three rows, and no other page is
        // requested.
        SearchRun first;
        runSearch(first, QStringLiteral("first"));
        QVERIFY(first.list.empty());
        QCOMPARE(int(site->requests().size()), 1);

        site->clearRequests();
        // The same text on a later page does not discard that page's rows: 2 + 2 = 4 records.
        site->setResponse(QStringLiteral("/search?q=later"), SiteResponse::html(page(1, 2, {2})));
        site->setResponse(QStringLiteral("/search?q=x&page=2"),
                          SiteResponse::html(sorry + page(3, 4)));
        SearchRun later;
        runSearch(later, QStringLiteral("later"));
        QCOMPARE(int(later.list.size()), 4);
    }

    void failedFirstRequestFindsNothingQuietly()
    {
        // A 500 answer to the first request ends with no records, no error shown, and done set.
        site->setResponse(QStringLiteral("/search?q=down"), SiteResponse::error(500));
        SearchRun run;
        runSearch(run, QStringLiteral("down"));
        QVERIFY(run.list.empty());
        QVERIFY(run.errors.isEmpty());
        QVERIFY(run.done.load());

        // Port 9 on the loopback address, where nothing is expected to answer.
        qputenv("BELVOX_SITE", "http://127.0.0.1:9");
        SearchRun unreachable;
        runSearch(unreachable, QStringLiteral("down"));
        QVERIFY(unreachable.list.empty());
        QVERIFY(unreachable.errors.isEmpty());
        QVERIFY(unreachable.done.load());
    }

    void failedFollowUpKeepsEarlierRecords()
    {
        site->setResponse(QStringLiteral("/search?q=keep"), SiteResponse::html(page(1, 3, {2, 3})));
        site->setResponse(QStringLiteral("/search?q=x&page=2"), SiteResponse::error(404));
        SearchRun run;
        runSearch(run, QStringLiteral("keep"));
        QCOMPARE(int(run.list.size()), 3);
        // Page 2 fails, so page 3 is never requested, and the three rows already read are kept.
        QCOMPARE(int(site->requests().size()), 2);
    }

    void typedAmpersandAndPlusStayInsideTheQuery()
    {
        SearchRun run;
        runSearch(run, QStringLiteral("rock & roll+"));
        // Within the query, & is sent as %26, + as %2B and a space as +, so neither symbol splits
        // the query or turns into a space.
        QCOMPARE(targets(*site), (QStringList{"/search?q=rock+%26+roll%2B"}));
    }

    void pagesAreDecodedByTheirDeclaredCharset_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("artist");
        const QString cyrillic = QString::fromUtf8("Кино");
        QTest::addRow("header") << int(PageEncoding::Utf8Header) << cyrillic;
        QTest::addRow("meta only, windows-1251") << int(PageEncoding::MetaCharset1251) << cyrillic;
        QTest::addRow("http-equiv, windows-1251") << int(PageEncoding::HttpEquiv1251) << cyrillic;
        // Without a declaration every byte is one character.
        QTest::addRow("undeclared")
            << int(PageEncoding::Undeclared) << QString::fromLatin1(cyrillic.toUtf8());
    }
    void pagesAreDecodedByTheirDeclaredCharset()
    {
        QFETCH(int, encoding);
        QFETCH(QString, artist);
        site->setTracks({{7, QString::fromUtf8("Кино"), QStringLiteral("Gruppa krovi")}});
        site->setPageEncoding(PageEncoding(encoding));
        SearchRun run;
        runSearch(run, QStringLiteral("krovi"));
        QCOMPARE(int(run.list.size()), 1);
        QCOMPARE(run.list[0].artist, artist);
    }

    void noResultsMarkerNeedsTheDeclaredCharset()
    {
        // The apostrophe is U+2019: read byte for byte it no longer matches,
        // so the rows on the page are taken.
        const QString sorry = QStringLiteral("<p>We can\u2019t find anything</p>");
        site->setResponse(QStringLiteral("/search?q=sorry"),
                          SiteResponse::html(sorry + page(1, 2), PageEncoding::Undeclared));
        SearchRun run;
        runSearch(run, QStringLiteral("sorry"));
        QCOMPARE(int(run.list.size()), 2);
    }

    void pagesThatAddNothingEndTheSearch_data()
    {
        // Rows of each follow-up page; every page but the last links onward.
        QTest::addColumn<QList<int>>("followUpRows");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("records");
        // With two rows on the first page. In the last two rows: after three empty pages in a row
        // (2, 3, 4) the search stops with 4 requests and 2 records. With 0, 0, 1, 0, 0, 0, 3, page
        // 4 adds record 3 and resets the count, so pages 5 to 7 are requested: 7 requests, 3
        // records.
        QTest::addRow("one empty page is followed") << QList<int>{0, 3} << 3 << 5;
        QTest::addRow("two empty pages are followed") << QList<int>{0, 0, 3} << 4 << 5;
        QTest::addRow("three empty pages in a row stop") << QList<int>{0, 0, 0, 3, 4} << 4 << 2;
        QTest::addRow("a page with rows starts the count anew")
            << QList<int>{0, 0, 1, 0, 0, 0, 3} << 7 << 3;
    }
    void pagesThatAddNothingEndTheSearch()
    {
        QFETCH(QList<int>, followUpRows);
        QFETCH(int, requests);
        QFETCH(int, records);
        site->setResponse(QStringLiteral("/search?q=pages"), SiteResponse::html(page(1, 2, {2})));
        // Numbering continues across pages so every row stays distinct; an empty page gives first
        // greater than last and so no rows.
        int next = 3;
        for (int i = 0; i < followUpRows.size(); ++i) {
            const int number = i + 2;
            const bool last = i + 1 == followUpRows.size();
            site->setResponse(
                QStringLiteral("/search?q=x&page=%1").arg(number),
                SiteResponse::html(page(next, next + followUpRows[i] - 1,
                                        last ? QList<int>{} : QList<int>{number + 1})));
            next += followUpRows[i];
        }
        SearchRun run;
        runSearch(run, QStringLiteral("pages"));
        QCOMPARE(int(site->requests().size()), requests);
        QCOMPARE(int(run.list.size()), records);
        QVERIFY(run.done.load());
    }

    void siteThatNeverEndsItsPagesEndsTheSearch_data()
    {
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<int>("requests");
        // The empty endless pages stop after three in a row: 1 + 3 = 4 requests.
        QTest::addRow("pages without rows") << 0 << 4;
        // With one row a page the records stay at 200, far below 1000, so the search ends after
        // 200 requests in all, not through the record limit.
        QTest::addRow("one row a page: 200 pages in all") << 1 << 200;
    }
    void siteThatNeverEndsItsPagesEndsTheSearch()
    {
        QFETCH(int, rowsPerPage);
        QFETCH(int, requests);
        // The first page has a row and leads to the endless ones.
        site->setResponse(
            QStringLiteral("/search?q=forever"),
            SiteResponse::html(page(
                1, 1, {2}, QStringLiteral("/endless?rows=%1&amp;page={page}").arg(rowsPerPage))));
        SearchRun run;
        runSearch(run, QStringLiteral("forever"));
        QVERIFY(run.done.load());
        QCOMPARE(int(site->requests().size()), requests);
        QCOMPARE(int(site->requestsTo(QStringLiteral("/endless")).size()), requests - 1);
        // The first page's one row plus rowsPerPage for each endless page, e.g. 1 + 1 × 199 = 200.
        QCOMPARE(int(run.list.size()), 1 + rowsPerPage * (requests - 1));
    }

    void oversizedPageIsAFailedRequest_data()
    {
        QTest::addColumn<bool>("onFollowUp");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        // One byte over the client's body limit, announced or sent chunked.
        const qint64 justOver = HttpClient::MaxBodyBytes + 1;
        QTest::addRow("first page, announced") << false << justOver << false;
        QTest::addRow("first page, chunked") << false << justOver << true;
        QTest::addRow("first page, 100 MiB chunked") << false << qint64(100) * 1024 * 1024 << true;
        QTest::addRow("follow-up page, chunked") << true << justOver << true;
    }
    void oversizedPageIsAFailedRequest()
    {
        QFETCH(bool, onFollowUp);
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        // Rows at the front, blanks after them up to the size.
        SiteResponse huge = SiteResponse::html(page(onFollowUp ? 4 : 1, 6, {3}));
        huge.paddedSize = size;
        huge.chunked = chunked;
        if (onFollowUp) {
            site->setResponse(QStringLiteral("/search?q=huge"),
                              SiteResponse::html(page(1, 3, {2})));
            site->setResponse(QStringLiteral("/search?q=x&page=2"), huge);
        } else {
            site->setResponse(QStringLiteral("/search?q=huge"), huge);
        }
        SearchRun run;
        runSearch(run, QStringLiteral("huge"));
        // The oversized page yields none of its rows, although they come before the padding. Only
        // the first page's three records survive when the oversized page is the follow-up.
        QCOMPARE(int(run.list.size()), onFollowUp ? 3 : 0);
        QCOMPARE(int(site->requests().size()), onFollowUp ? 2 : 1);
        QVERIFY(run.errors.isEmpty());
        QVERIFY(run.done.load());
    }

    void dataPathToAnotherHostIsNotRequested_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("viaProxy");
        QTest::addRow("user info") << "@" << false;
        QTest::addRow("user info, through the proxy") << "@" << true;
        QTest::addRow("backslash and user info") << "\\@" << false;
        QTest::addRow("port and user info") << ":1@" << true;
    }
    void dataPathToAnotherHostIsNotRequested()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, viaProxy);
        TestSite other(std::vector<SiteTrack>{});
        TestProxy proxy;
        // The prefix goes in front of the other site's host, e.g. "@" + host + path. Appended to
        // the root, it would make the request go to that host.
        const QString dataPath =
            prefix + other.host() + QStringLiteral("/search?q=x&amp;page={page}");
        site->setResponse(QStringLiteral("/search?q=away"),
                          SiteResponse::html(page(1, 3, {2}, dataPath)));
        other.setResponse(QStringLiteral("/search"), SiteResponse::html(page(4, 6)));
        SearchRun run;
        runSearch(run, QStringLiteral("away"),
                  viaProxy ? std::optional<HttpProxy>(
                                 HttpProxy{proxy.server(), proxy.port(), {}, {}, false})
                           : std::nullopt);
        QVERIFY(other.requests().empty());
        QCOMPARE(targets(*site), QStringList{"/search?q=away"});
        // Through the proxy only the first page is requested; the refused follow-up never reaches
        // it.
        QCOMPARE(proxy.requests().size(), std::size_t(viaProxy ? 1 : 0));
        QCOMPARE(int(run.list.size()), 3);
        QVERIFY(run.done.load());
    }

    void collectsOverOneThousandFromTheCatalogue()
    {
        site->setTracks(defaultCatalogue());
        SearchRun run;
        runSearch(run, QStringLiteral("love"));
        // The search stops on the first page that brings the count to 1000 or more, so it ends
        // within one page of 1000.
        QVERIFY(run.list.size() >= 1000);
        QVERIFY(run.list.size() < 1000 + TestSite::DefaultPageSize);
        // The request count equals the records divided by 40, rounded up, e.g. 1000 records give
        // 25 requests and 1010 give 26.
        QCOMPARE(int(site->requests().size()), int((run.list.size() + 39) / 40));
    }
};

QTEST_GUILESS_MAIN(TestSearchWorker)
#include "test_searchworker.moc"
