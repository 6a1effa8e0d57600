// The local ringtone site keeps the page shapes the scraping code relies on.
#include "net/httpClient.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The phrase the site shows when a query matches nothing; its apostrophe is U+2019, so text with a
// plain apostrophe would not match.
const QString NoResults = QStringLiteral("We can\u2019t find");

// Four tracks with ids 11 to 14. "Rain Song" and "Song of Rain" share both words in different
// orders, and the non-ASCII names exercise query decoding and case folding.
std::vector<SiteTrack> smallCatalogue()
{
    return {{11, QStringLiteral("Example Band"), QStringLiteral("Rain Song")},
            {12, QStringLiteral("Zoé Moreau"), QStringLiteral("Café au lait")},
            {13, QStringLiteral("Алёна Светлова"), QStringLiteral("Моя любовь")},
            {14, QStringLiteral("Other Band"), QStringLiteral("Song of Rain")}};
}

// Each result row carries exactly one number cell, so counting that cell counts rows; a page
// without results gives 0.
int rowCount(const QString &page)
{
    return int(page.count(QStringLiteral("<td class=\"number\">")));
}

// The tail of a link to a given page, with ampersands escaped as they appear in the page source;
// finding it tells whether a page links on to page N.
QString nextPageMarker(int page)
{
    return QStringLiteral("&amp;place=&amp;order=&amp;tag=&amp;page=%1").arg(page);
}

} // namespace

class TestTestSite : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;

    // A new client for each call, so no connection or state is shared between fetches; the body
    // comes back as text.
    QString fetch(const QString &target)
    {
        HttpClient client;
        return client.get(site->url(target));
    }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }
    // Each test gets a fresh site, so response overrides and the request log from one test never
    // reach the next.
    void init() { site = std::make_unique<TestSite>(smallCatalogue()); }
    void cleanup() { site.reset(); }

    // The query is sent raw, as written in each row. In the ampersand row "&" closes q, leaving
    // "other" as the only word, so only the Other Band track matches.
    void queryIsFormDecodedAndMatchedWordByWord_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QStringList>("titles");
        QTest::addRow("two words, any order")
            << "rain+song" << QStringList{"Rain Song", "Song of Rain"};
        QTest::addRow("capitals") << "RAIN+song" << QStringList{"Rain Song", "Song of Rain"};
        QTest::addRow("percent-encoded UTF-8") << "caf%C3%A9" << QStringList{"Café au lait"};
        QTest::addRow("Cyrillic in other case")
            << "%D0%9B%D0%AE%D0%91%D0%9E%D0%92%D0%AC" << QStringList{"Моя любовь"};
        QTest::addRow("artist and title together") << "example+rain" << QStringList{"Rain Song"};
        QTest::addRow("ampersand ends the parameter")
            << "other+&+zzz" << QStringList{"Song of Rain"};
    }
    // Beyond the rows, the last logged target must equal the bytes sent, which shows the client
    // passed the query on without re-encoding it.
    void queryIsFormDecodedAndMatchedWordByWord()
    {
        QFETCH(QString, q);
        QFETCH(QStringList, titles);
        const QString page = fetch(QStringLiteral("/search?q=") + q);
        QCOMPARE(rowCount(page), titles.size());
        for (const QString &title : titles)
            QVERIFY2(page.contains(QStringLiteral("\">") + title + QStringLiteral("</a>")),
                     qPrintable(title));
        QVERIFY(!page.contains(NoResults));
        QCOMPARE(site->requests().back().target, (QStringLiteral("/search?q=") + q).toUtf8());
    }

    void queryWithoutHitsSaysSo()
    {
        const QString page = fetch(QStringLiteral("/search?q=nothing+like+this"));
        QVERIFY(page.contains(NoResults));
        QCOMPARE(rowCount(page), 0);
    }

    void rowsHaveTheParsedShape()
    {
        const QString page = fetch(QStringLiteral("/search?q=example"));
        // Pins the markup the scraper parses: the row number, a slug made from artist, title and
        // id, the title as link text, and the artist in its span. "\s*" lets whitespace fall
        // between the parts.
        static const QRegularExpression row(QStringLiteral(
            "<td class=\"number\">1</td>\\s*<td><a href=\"/ringtone/example-band-rain-song-11\">"
            "Rain Song</a>\\s*<span class=\"artist\">Example Band</span></td>"));
        QVERIFY2(row.match(page).hasMatch(), qPrintable(page));
    }

    void pagesLinkOnwardAndCarryTheDataPath()
    {
        // The default catalogue replaces the small one so that "love" fills more than one page.
        site->setTracks(defaultCatalogue());
        const QString first = fetch(QStringLiteral("/search?q=love"));
        QCOMPARE(rowCount(first), TestSite::DefaultPageSize);
        QVERIFY(first.contains(nextPageMarker(2)));
        QVERIFY(first.contains(nextPageMarker(21)));
        // The data-path keeps a {page} placeholder in place of the number, with the ampersand
        // escaped.
        QVERIFY(first.contains(QStringLiteral("data-path=\"/search?q=love&amp;page={page}\"")));

        int total = rowCount(first);
        int page = 2;
        QString current = first;
        // After page p is fetched, page already holds p+1, so the loop stops at the first page
        // that does not link to its successor.
        while (current.contains(nextPageMarker(page))) {
            current = fetch(QStringLiteral("/search?q=love&page=%1").arg(page));
            QVERIFY(rowCount(current) > 0);
            total += rowCount(current);
            ++page;
        }
        // The total number of hits is printed if the check fails.
        QVERIFY2(total > 1200, qPrintable(QString::number(total)));
        QVERIFY(rowCount(current) <= TestSite::DefaultPageSize);
        // The last page carries not even the shared prefix of the onward link.
        QVERIFY(!current.contains(QStringLiteral("&amp;place=")));
    }

    // The test asks for page 7. last=0 is the row with no final page, last=8 lies beyond it, and
    // last=7 makes page 7 the final one, which must not link to page 8.
    void endlessPagesLinkOnwardUntilTheirLast_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("linksOnward");
        QTest::addRow("never ends") << 0 << true;
        QTest::addRow("before the last") << 8 << true;
        QTest::addRow("the last") << 7 << false;
    }
    void endlessPagesLinkOnwardUntilTheirLast()
    {
        QFETCH(int, last);
        QFETCH(bool, linksOnward);
        // The page count and rows come from the query string, so this page needs no catalogue.
        const QString page = fetch(QStringLiteral("/endless?rows=3&last=%1&page=7").arg(last));
        QCOMPARE(rowCount(page), 3);
        QVERIFY(page.contains(QStringLiteral("<a href=\"/ringtone/endless-19\">Endless 19</a>")));
        QCOMPARE(page.contains(nextPageMarker(8)), linksOnward);
        QVERIFY(page.contains(
            QStringLiteral("data-path=\"/endless?rows=3&amp;last=%1&amp;page={page}\"").arg(last)));
        // Without rows= the page carries no rows at all.
        QCOMPARE(rowCount(fetch(QStringLiteral("/endless?page=2"))), 0);
    }

    void paddedBodyFollowsItsPageWithBlanks_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addRow("with length") << false;
        QTest::addRow("chunked") << true;
    }
    // "<p>page</p>" is 11 bytes and has no spaces, so padding it to 200000 must add exactly 199989
    // spaces. This holds both with a Content-Length and with chunked transfer.
    void paddedBodyFollowsItsPageWithBlanks()
    {
        QFETCH(bool, chunked);
        SiteResponse padded = SiteResponse::bytes("<p>page</p>", "text/html");
        padded.paddedSize = 200000;
        padded.chunked = chunked;
        site->setResponse(QStringLiteral("/padded"), padded);
        HttpClient client;
        const QByteArray body = client.getBytes(site->url(QStringLiteral("/padded")));
        QCOMPARE(body.size(), 200000);
        QVERIFY(body.startsWith("<p>page</p> "));
        QCOMPARE(body.count(' '), 200000 - 11);
    }

    void trackPageNamesThePreviewOnThisSite()
    {
        // The slug matches the one in the search row, so a scraper can go straight from the row to
        // this page.
        const QString page = fetch(QStringLiteral("/ringtone/example-band-rain-song-11"));
        // The preview link is protocol-relative and points at this site's own host, with hyphens
        // joining the words of the file name.
        const QString value =
            QStringLiteral("var mp3_url = '//%1/preview/11/Example-Band-Rain-Song.mp3';")
                .arg(site->host());
        QVERIFY2(page.contains(value), qPrintable(page));
    }

    void audioFilesAreMp3Frames_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addRow("preview") << "/preview/11/Example-Band-Rain-Song.mp3";
        QTest::addRow("mp3") << "/mp3/11/Example-Band-Rain-Song.mp3";
        QTest::addRow("iphone") << "/iphone/11/Example-Band-Rain-Song.m4r";
    }
    // All three formats, the .m4r one included, serve the same kind of data: more than 500 bytes
    // that begin with 0xFF 0xFB.
    void audioFilesAreMp3Frames()
    {
        QFETCH(QString, target);
        HttpClient client;
        const QByteArray audio = client.getBytes(site->url(target));
        QVERIFY(audio.size() > 500);
        QVERIFY(audio.startsWith("\xFF\xFB"));
    }

    void exactTargetOverrideWinsOverPathOverride()
    {
        // This override applies to /search with any query.
        site->setResponse(QStringLiteral("/search"),
                          SiteResponse::bytes("any query", "text/plain"));
        // This override applies only to this exact target.
        site->setResponse(QStringLiteral("/search?q=rain"),
                          SiteResponse::bytes("rain", "text/plain"));
        QCOMPARE(fetch(QStringLiteral("/search?q=rain")), QStringLiteral("rain"));
        QCOMPARE(fetch(QStringLiteral("/search?q=song")), QStringLiteral("any query"));
        site->clearResponses();
        // Once the overrides are cleared the generated page is back, and "song" matches its two
        // tracks.
        QCOMPARE(rowCount(fetch(QStringLiteral("/search?q=song"))), 2);
    }

    void proxyRefusesOtherHosts()
    {
        TestProxy proxy;
        HttpClient client;
        // The client is pointed at the test proxy; no site is involved.
        client.setProxy({proxy.server(), proxy.port(), QString(), QString(), false});
        // Never resolved: the proxy turns it away by name.
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 client.get(QStringLiteral("http://127.0.0.1.example.invalid/")));
        // The refusal shows up as status 403, recorded before the exception is thrown.
        QCOMPARE(client.lastStatus(), 403L);
        QCOMPARE(proxy.requests().size(), std::size_t(1));
        QVERIFY(site->requests().empty());
    }
};

QTEST_GUILESS_MAIN(TestTestSite)
#include "test_testsite.moc"
