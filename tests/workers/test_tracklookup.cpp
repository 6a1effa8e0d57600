// A track's file address looked up on a thread of its own against the local
// site: the address in the format asked, every failure with its reason, the
// proxy used for the page, and a cancel that ends a page held back.
#include "tests/support/siteRecords.h"
#include "testsite/sitePages.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"
#include "workers/trackLookup.h"

#include <QThread>
#include <QtTest>

#include <chrono>

namespace {

// Milliseconds allowed for each wait. The held-back page in the cancel test waits four times this,
// 120000 ms.
constexpr int Timeout = 30000;

// The only track the site holds in every test, and the source of every page and audio path checked
// below.
const SiteTrack Track{7, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")};

using Failure = LinkResolution::Resolution::Failure;

} // namespace

// These declarations let addColumn and QFETCH carry the two types in the data-driven rows.
Q_DECLARE_METATYPE(RingtoneFormat)
Q_DECLARE_METATYPE(Failure)

class TestTrackLookup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;

    // Started; onDone counts its calls and checks they come on this thread.
    std::unique_ptr<TrackLookup> start(TrackLookupRequest request, int &reports)
    {
        auto lookup = std::make_unique<TrackLookup>(std::move(request), this);
        // reports is captured by reference, so the caller's counter must outlive the lookup. A
        // failed QCOMPARE here returns only from the lambda, and the test's own count check then
        // fails.
        lookup->onDone = [&reports, lookup = lookup.get()] {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            QVERIFY(lookup->done());
            ++reports;
        };
        lookup->start();
        return lookup;
    }
    // The default request asks for MP3 and sets no proxy.
    static TrackLookupRequest request(RingtoneFormat format = RingtoneFormat::Mp3)
    {
        return {trackPagePath(Track), format, std::nullopt};
    }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        // Each test gets a fresh site holding just Track, so overridden responses and logged
        // requests never carry over between tests.
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{Track});
        qputenv("BELVOX_SITE", site->root().toUtf8());
    }
    // The unreachable case may already have reset the site, and resetting an empty unique_ptr does
    // nothing.
    void cleanup() { site.reset(); }

    void findsTheFormatAsked_data()
    {
        QTest::addColumn<RingtoneFormat>("format");
        QTest::addColumn<QString>("audioPath");
        QTest::addRow("mp3") << RingtoneFormat::Mp3 << AudioPath(Track);
        QTest::addRow("iphone") << RingtoneFormat::Iphone
                                << AudioPath(Track, QStringLiteral("iphone"));
    }
    void findsTheFormatAsked()
    {
        QFETCH(RingtoneFormat, format);
        QFETCH(QString, audioPath);
        int reports = 0;
        const auto lookup = start(request(format), reports);
        // This waits until onDone has fired once, which is the moment the outcome becomes
        // readable.
        QTRY_COMPARE_WITH_TIMEOUT(reports, 1, Timeout);
        QCOMPARE(lookup->outcome().url, site->url(audioPath));
        QCOMPARE(lookup->outcome().failure, Failure::None);
        QVERIFY(lookup->outcome().reason.isEmpty());
        // Exactly one page request is allowed, and it must carry the fixed User-Agent.
        const auto pages = site->requestsTo(trackPagePath(Track));
        QCOMPARE(pages.size(), size_t(1));
        QCOMPARE(pages[0].header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
    }

    void failuresTellWhy_data()
    {
        QTest::addColumn<QString>("trackPage");
        QTest::addColumn<int>("status"); // 0: the site is gone
        QTest::addColumn<QString>("page");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason");
        const QString path = trackPagePath(Track);
        // Status 0 makes the test destroy the site before starting, so the connection is refused.
        QTest::addRow("site unreachable")
            << path << 0 << QString() << Failure::PageUnavailable << "connection refused";
        QTest::addRow("error status")
            << path << 503 << QString() << Failure::PageUnavailable << "HTTP 503";
        // A 200 page whose HTML lacks any audio link.
        QTest::addRow("no audio link") << path << 200 << "<p>gone" << Failure::NoAudioLink
                                       << "the track page has no audio link";
        // The "@" makes the text before it read as user info, so the address points at another
        // host and must fail with its own reason.
        QTest::addRow("address leaving the site")
            << "@elsewhere.example" + path << 200 << QString() << Failure::PageUnavailable
            << "the track's address leaves the ringtone site";
    }
    void failuresTellWhy()
    {
        QFETCH(QString, trackPage);
        QFETCH(int, status);
        QFETCH(QString, page);
        QFETCH(Failure, failure);
        QFETCH(QString, reason);
        // A response is replaced only where it differs from the site's own page. The 503 row gets
        // an empty page with that status, the no-audio-link row gets "<p>gone", and the last row
        // keeps the default.
        if (status == 0) {
            site.reset();
        } else if (!page.isEmpty() || status != 200) {
            SiteResponse response = SiteResponse::html(page);
            response.status = status;
            site->setResponse(trackPage, response);
        }
        int reports = 0;
        TrackLookupRequest asked = request();
        asked.trackPage = trackPage;
        const auto lookup = start(asked, reports);
        QTRY_COMPARE_WITH_TIMEOUT(reports, 1, Timeout);
        // Every failure leaves the url empty.
        QVERIFY(lookup->outcome().url.isEmpty());
        QCOMPARE(lookup->outcome().failure, failure);
        QCOMPARE(lookup->outcome().reason, reason);
    }

    void thePageComesThroughTheProxy()
    {
        TestProxy proxy;
        TrackLookupRequest asked = request();
        asked.proxy = HttpProxy{proxy.server(), proxy.port(), {}, {}, false};
        int reports = 0;
        const auto lookup = start(asked, reports);
        QTRY_COMPARE_WITH_TIMEOUT(reports, 1, Timeout);
        QCOMPARE(lookup->outcome().url, site->url(AudioPath(Track)));
        const auto viaProxy = proxy.requests();
        QCOMPARE(viaProxy.size(), size_t(1));
        // Through a proxy the logged target is the absolute URL of the track page, not just its
        // path.
        QCOMPARE(viaProxy[0].target, site->url(trackPagePath(Track)).toUtf8());
    }

    void aCancelEndsAPageHeldBack()
    {
        // Held back far longer than the test may take.
        SiteResponse page = SiteResponse::html(trackPageHtml(Track, site->host()));
        page.answerDelay = std::chrono::milliseconds(Timeout * 4);
        site->setResponse(trackPagePath(Track), page);
        int reports = 0;
        const auto lookup = start(request(), reports);
        // Cancelling only after the request has reached the site means the cancel hits a page in
        // flight.
        QTRY_VERIFY_WITH_TIMEOUT(!site->requestsTo(trackPagePath(Track)).empty(), Timeout);
        QVERIFY(!lookup->done());

        lookup->cancel();
        // A cancel still reports exactly once through onDone. Its outcome has no url, no failure
        // and no reason, which sets it apart from every failure row.
        QTRY_COMPARE_WITH_TIMEOUT(reports, 1, Timeout);
        QVERIFY(lookup->cancelled());
        QVERIFY(lookup->outcome().url.isEmpty());
        QCOMPARE(lookup->outcome().failure, Failure::None);
        QVERIFY(lookup->outcome().reason.isEmpty());
    }
};

// This builds a QCoreApplication, which start() needs for qApp->thread().
QTEST_GUILESS_MAIN(TestTrackLookup)
#include "test_tracklookup.moc"
