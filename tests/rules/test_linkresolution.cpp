// Resolving a track page into the address of the file to download, against
// the local site, in both formats, with a client set up as every site
// request's is.
#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "rules/site/linkResolution.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"

#include <QtTest>

#include <optional>

namespace {

// Given without a host; the tests rely on the resolver sending it to the site that init names in
// BELVOX_SITE.
const QString TrackPath = QStringLiteral("/ringtone/rain-song-42");

// A minimal HTML page with the given script in its body.
QString trackPage(const QString &script)
{
    return QStringLiteral("<html><head><title>Rain Song</title></head><body>\n<script>\n") +
           script + QStringLiteral("\n</script>\n</body></html>");
}

// A track page whose script gives mp3_url the value between single quotes.
QString withValue(const QString &value)
{
    return trackPage(QStringLiteral("var mp3_url = '") + value + QStringLiteral("';"));
}

// Only the server and port are set; the other proxy fields keep their defaults.
HttpProxy proxyOf(const TestProxy &proxy)
{
    HttpProxy settings;
    settings.server = proxy.server();
    settings.port = proxy.port();
    return settings;
}

// What the window and belvox-cli do with a track page: a client with the
// common set-up, through proxy when there is one.
LinkResolution::Resolution resolve(const QString &trackUrl, RingtoneFormat format,
                                   const std::optional<HttpProxy> &proxy = std::nullopt)
{
    HttpClient client;
    // With std::nullopt the client is set up without a proxy.
    ApplyCommonSetup(client, proxy);
    return LinkResolution::resolveExplained(client, trackUrl, format);
}

} // namespace

class TestLinkResolution : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        // The catalogue is empty because every page these tests read is set as an override.
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{});
        // The resolver reaches the site through this variable, and so does
        // unreachableSiteGivesNothing.
        qputenv("BELVOX_SITE", site->root().toUtf8());
    }

    void cleanup() { site.reset(); }

    void resolvesThePagesLink_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("iphone");

        QTest::addRow("one preview") << withValue("//files.host/preview/42/Rain-Song.mp3")
                                     << "http://files.host/mp3/42/Rain-Song.mp3"
                                     << "http://files.host/iphone/42/Rain-Song.m4r";
        QTest::addRow("several preview in any case, host included")
            << withValue("//PREVIEW.host/Preview/42/a-pReViEw.mp3")
            << "http://mp3.host/mp3/42/a-mp3.mp3"
            << "http://iphone.host/iphone/42/a-iphone.m4r";
        // The mp3 link keeps ".MP3" as it is, while iphone replaces it.
        QTest::addRow("extension in capitals")
            << withValue("//h/preview/1/A.MP3") << "http://h/mp3/1/A.MP3"
            << "http://h/iphone/1/A.m4r";
        // Without "preview" the path is kept, and only iphone's extension changes.
        QTest::addRow("no preview") << withValue("//h/files/1/a.mp3") << "http://h/files/1/a.mp3"
                                    << "http://h/files/1/a.m4r";
        // Spaces and tabs around the value are trimmed.
        QTest::addRow("value framed by blanks")
            << withValue(" \t //h/preview/1/a.mp3  ") << "http://h/mp3/1/a.mp3"
            << "http://h/iphone/1/a.m4r";
        QTest::addRow("only the first marker counts")
            << trackPage("var mp3_url = '//first/preview/1.mp3';\nvar mp3_url = '//second/x.mp3';")
            << "http://first/mp3/1.mp3"
            << "http://first/iphone/1.m4r";
        // Each of the remaining rows leaves nothing to resolve, so both formats give an empty
        // address.
        QTest::addRow("no marker") << trackPage("var mp4_url = '//h/preview/1.mp3';") << ""
                                   << "";
        QTest::addRow("marker in other case")
            << trackPage("VAR MP3_URL = '//h/preview/1.mp3';") << ""
            << "";
        QTest::addRow("no closing apostrophe")
            << trackPage("var mp3_url = '//h/preview/1.mp3\";") << ""
            << "";
        QTest::addRow("empty value") << withValue("") << ""
                                     << "";
        QTest::addRow("blank value") << withValue("  \t ") << ""
                                     << "";
    }
    // Each row is resolved in both formats against the same page.
    void resolvesThePagesLink()
    {
        QFETCH(QString, page);
        QFETCH(QString, mp3);
        QFETCH(QString, iphone);
        site->setResponse(TrackPath, SiteResponse::html(page));

        QCOMPARE(resolve(TrackPath, RingtoneFormat::Mp3).url, mp3);
        QCOMPARE(resolve(TrackPath, RingtoneFormat::Iphone).url, iphone);

        // One GET per resolution, of the page exactly, by the common client.
        const std::vector<LoggedRequest> requests = site->requests();
        QCOMPARE(requests.size(), size_t(2));
        for (const LoggedRequest &request : requests) {
            QCOMPARE(request.target, TrackPath.toUtf8());
            // This User-Agent shows the request went through the common client set-up.
            QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
        }
    }

    void failedRequestsGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addRow("not found") << 404;
        QTest::addRow("server error") << 500;
    }
    // An error status gives an empty address and the reason "HTTP <status>", after one request and
    // no retry.
    void failedRequestsGiveNothing()
    {
        QFETCH(int, status);
        SiteResponse response = SiteResponse::html(withValue("//h/preview/1/a.mp3"));
        response.status = status;
        site->setResponse(TrackPath, response);
        const LinkResolution::Resolution found = resolve(TrackPath, RingtoneFormat::Mp3);
        QCOMPARE(found.url, QString());
        QCOMPARE(found.reason, QStringLiteral("HTTP %1").arg(status));
        QCOMPARE(site->requestsTo(TrackPath).size(), size_t(1));
    }

    // The root is kept, and the site closed, so the variable names an address where nothing
    // listens. resolve must then return an empty address rather than throw.
    void unreachableSiteGivesNothing()
    {
        const QString root = site->root();
        site.reset();
        qputenv("BELVOX_SITE", root.toUtf8());
        QCOMPARE(resolve(TrackPath, RingtoneFormat::Mp3).url, QString());
    }

    // A redirect that names no target, and a body one byte over MaxBodyBytes; in both cases the
    // page is thrown away after a single request.
    void unusablePagesGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("paddedSize");
        QTest::addRow("redirect without Location") << 302 << qint64(-1);
        QTest::addRow("larger than a page may be") << 200 << qint64(HttpClient::MaxBodyBytes + 1);
    }
    void unusablePagesGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(qint64, paddedSize);
        SiteResponse response = SiteResponse::html(withValue("//h/preview/1/a.mp3"));
        response.status = status;
        response.paddedSize = paddedSize;
        // The oversized body goes chunked, so no length announces it in advance.
        response.chunked = paddedSize > 0;
        site->setResponse(TrackPath, response);
        QCOMPARE(resolve(TrackPath, RingtoneFormat::Mp3).url, QString());
        QCOMPARE(site->requestsTo(TrackPath).size(), size_t(1));
    }

    // Each prefix puts text before the other site's host that a URL parser may read as user info
    // or as part of a longer host name.
    void linkToAnotherHostIsNotRequested_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("viaProxy");
        QTest::addRow("user info") << "@" << false;
        QTest::addRow("user info, through the proxy") << "@" << true;
        QTest::addRow("port and user info") << ":80@" << true;
        QTest::addRow("host continued") << ".localhost@" << false;
    }
    void linkToAnotherHostIsNotRequested()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, viaProxy);
        // A second site serves the same page, so a request that reached it would show up in its
        // log.
        TestSite other(std::vector<SiteTrack>{});
        TestProxy proxy;
        const std::optional<HttpProxy> through =
            viaProxy ? std::optional<HttpProxy>(proxyOf(proxy)) : std::nullopt;
        other.setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));

        // No request may reach the other site, this site or the proxy.
        QCOMPARE(resolve(prefix + other.host() + TrackPath, RingtoneFormat::Mp3, through).url,
                 QString());
        QVERIFY(other.requests().empty());
        QVERIFY(site->requests().empty());
        QVERIFY(proxy.requests().empty());
    }

    void followsRedirectsToThePage()
    {
        // /old answers with a redirect to the track page.
        site->setResponse(QStringLiteral("/old"), SiteResponse::redirect(TrackPath.toUtf8()));
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));
        QCOMPARE(resolve(QStringLiteral("/old"), RingtoneFormat::Mp3).url,
                 QStringLiteral("http://h/mp3/1/a.mp3"));
    }

    void pageComesThroughTheProxy()
    {
        TestProxy proxy;
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));

        QCOMPARE(resolve(TrackPath, RingtoneFormat::Mp3, proxyOf(proxy)).url,
                 QStringLiteral("http://h/mp3/1/a.mp3"));
        const std::vector<LoggedRequest> viaProxy = proxy.requests();
        QCOMPARE(viaProxy.size(), size_t(1));
        // Through the proxy, the target logged is the full address and not just the path.
        QCOMPARE(viaProxy[0].target, site->url(TrackPath).toUtf8());
    }
};

QTEST_MAIN(TestLinkResolution)
#include "test_linkresolution.moc"
