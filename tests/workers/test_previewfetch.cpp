// A preview's audio fetched against the local site: resolved like a download,
// streamed in chunks, capped, cut on request, and every failure told apart.
#include "tests/support/siteRecords.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"
#include "workers/previewFetch.h"

#include <QtTest>

#include <optional>

namespace {

// Upper bound in milliseconds for every wait in this file.
constexpr int Timeout = 30000;

// The one track the site serves in every test; trackPagePath and AudioPath derive its addresses
// from it.
const SiteTrack Track{7, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")};

// What a fetch reported, in order.
class RecordingSink final : public PreviewSink
{
public:
    // Every chunk appended in arrival order, so it can be compared byte for byte with the expected
    // audio.
    QByteArray received;
    int chunks = 0;
    int finished = 0;
    std::optional<PreviewFailure> failure;
    QString detail;
    // Counts every report that arrives after a finish or failure, including a second end; each
    // test requires 0.
    int reportsAfterEnd = 0;

    // True after either kind of end.
    bool ended() const { return finished > 0 || failure.has_value(); }

    void previewData(const QByteArray &chunk) override
    {
        reportsAfterEnd += ended();
        received += chunk;
        ++chunks;
    }
    void previewFinished() override
    {
        reportsAfterEnd += ended();
        ++finished;
    }
    void previewFailed(PreviewFailure kind, const QString &text) override
    {
        reportsAfterEnd += ended();
        failure = kind;
        detail = text;
    }
};

} // namespace

// QTest columns and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(RingtoneFormat)
Q_DECLARE_METATYPE(PreviewFailure)
Q_DECLARE_METATYPE(SiteResponse)

class TestPreviewFetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;
    // A member, reset in init by assigning a new RecordingSink, so reports never carry over from
    // one test to the next.
    RecordingSink sink;

    // Builds the fetch and starts it at once. The caller keeps the returned object alive until
    // done() holds.
    std::unique_ptr<PreviewFetch> start(PreviewRequest request)
    {
        auto fetch = std::make_unique<PreviewFetch>(std::move(request), this, &sink);
        fetch->start();
        return fetch;
    }
    // A request by track page for the given format, as the site resolves it.
    static PreviewRequest trackRequest(RingtoneFormat format)
    {
        PreviewRequest request;
        request.trackPage = trackPagePath(Track);
        request.format = format;
        return request;
    }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{Track});
        site->setSound(SiteSound::Chime);
        // Points the fetch at this test's site root.
        qputenv("BELVOX_SITE", site->root().toUtf8());
        sink = RecordingSink{};
    }
    void cleanup() { site.reset(); }

    void resolvesAndStreamsTheFormatAsked_data()
    {
        QTest::addColumn<RingtoneFormat>("format");
        QTest::addColumn<QString>("audioPath");
        QTest::addColumn<QByteArray>("audio");
        QTest::addRow("mp3") << RingtoneFormat::Mp3 << AudioPath(Track) << chimeMp3(38);
        QTest::addRow("iphone") << RingtoneFormat::Iphone
                                << AudioPath(Track, QStringLiteral("iphone")) << chimeM4r();
    }
    void resolvesAndStreamsTheFormatAsked()
    {
        QFETCH(RingtoneFormat, format);
        QFETCH(QString, audioPath);
        QFETCH(QByteArray, audio);
        // Paced, so the file arrives in many pieces.
        site->setAudioPace({38, 4096, std::chrono::milliseconds(2)});
        const auto fetch = start(trackRequest(format));
        QTRY_VERIFY_WITH_TIMEOUT(sink.ended(), Timeout);
        QCOMPARE(sink.finished, 1);
        QVERIFY(!sink.failure);
        QCOMPARE(sink.received, audio);
        QVERIFY(sink.chunks > 1);
        // Resolved and fetched once: exactly one request to the format's audio path.
        QCOMPARE(site->requestsTo(audioPath).size(), size_t(1));
        // Waiting for done() after the end gives late reports a chance to arrive before
        // reportsAfterEnd is checked.
        QTRY_VERIFY_WITH_TIMEOUT(fetch->done(), Timeout);
        QCOMPARE(sink.reportsAfterEnd, 0);
    }

    void aKnownFileAddressIsNotResolvedAgain()
    {
        PreviewRequest request;
        // With fileUrl set, the fetch goes straight to the audio; the empty request log for the
        // track page proves nothing was resolved.
        request.fileUrl = site->url(AudioPath(Track));
        const auto fetch = start(request);
        QTRY_VERIFY_WITH_TIMEOUT(sink.ended(), Timeout);
        QCOMPARE(sink.finished, 1);
        QCOMPARE(sink.received, chimeMp3(38));
        QVERIFY(site->requestsTo(trackPagePath(Track)).empty());
    }

    // Each row replaces the response at one path and names the failure kind it must produce. The
    // detail text is compared only when non-empty.
    void failuresAreToldApart_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<SiteResponse>("response");
        QTest::addColumn<PreviewFailure>("failure");
        QTest::addColumn<QString>("detail");

        const QString page = trackPagePath(Track);
        const QString audio = AudioPath(Track);
        QTest::addRow("track page missing")
            << page << SiteResponse::error(404) << PreviewFailure::PageUnavailable << QString();
        QTest::addRow("track page without a link")
            << page << SiteResponse::html(QStringLiteral("<html><body>gone</body></html>"))
            << PreviewFailure::NoAudioLink << QString();
        QTest::addRow("audio missing")
            << audio << SiteResponse::error(404) << PreviewFailure::Transfer
            << QStringLiteral("the server answered 404");
        // The announced length is already over the cap, so the failure is TooLarge.
        QTest::addRow("audio announced over the cap")
            << audio << SiteResponse::generated(PreviewFetch::MaxBytes + 1)
            << PreviewFailure::TooLarge << QString();
        // Chunked, so no length is announced and the cap can only be met while counting received
        // bytes.
        SiteResponse endless = SiteResponse::generated(PreviewFetch::MaxBytes + 200000);
        endless.chunked = true;
        QTest::addRow("audio growing past the cap unannounced")
            << audio << endless << PreviewFailure::TooLarge << QString();
        // Cut at 100000 of 300000 bytes; the result is a Transfer failure, not a completed file.
        SiteResponse dropped = SiteResponse::generated(300000);
        dropped.dropAfter = 100000;
        QTest::addRow("connection dropped midway")
            << audio << dropped << PreviewFailure::Transfer << QString();
    }
    void failuresAreToldApart()
    {
        QFETCH(QString, target);
        QFETCH(SiteResponse, response);
        QFETCH(PreviewFailure, failure);
        QFETCH(QString, detail);
        site->setResponse(target, response);
        const auto fetch = start(trackRequest(RingtoneFormat::Mp3));
        QTRY_VERIFY_WITH_TIMEOUT(sink.ended(), Timeout);
        QCOMPARE(sink.finished, 0);
        QCOMPARE(sink.failure, std::optional<PreviewFailure>(failure));
        if (!detail.isEmpty())
            QCOMPARE(sink.detail, detail);
        // Never more than the cap reaches memory.
        QVERIFY(sink.received.size() <= PreviewFetch::MaxBytes);
        QTRY_VERIFY_WITH_TIMEOUT(fetch->done(), Timeout);
        QCOMPARE(sink.reportsAfterEnd, 0);
    }

    void aTrackPageOffTheSiteIsNeverRequested()
    {
        PreviewRequest request = trackRequest(RingtoneFormat::Mp3);
        // Appended to the site root, the leading @ would make the root its user info and send the
        // request to 127.0.0.2. The fetch must refuse the page without requesting anything.
        request.trackPage = QStringLiteral("@127.0.0.2/ringtone/x-1");
        const auto fetch = start(request);
        QTRY_VERIFY_WITH_TIMEOUT(sink.ended(), Timeout);
        QCOMPARE(sink.failure, std::optional<PreviewFailure>(PreviewFailure::PageUnavailable));
        QVERIFY(site->requests().empty());
    }

    void cancelEndsAStalledTransferSilently()
    {
        site->setResponse(AudioPath(Track), StalledBody());
        const auto fetch = start(trackRequest(RingtoneFormat::Mp3));
        // Cancels only after a first chunk has arrived from the stalled body.
        QTRY_VERIFY_WITH_TIMEOUT(sink.chunks > 0, Timeout);
        fetch->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(fetch->done(), Timeout);
        // Count at done(); it must not grow during the wait below.
        const int chunks = sink.chunks;
        // Reports already queued are dropped too.
        QTest::qWait(50);
        QCOMPARE(sink.chunks, chunks);
        // A cancel reports neither a finish nor a failure.
        QVERIFY(!sink.ended());
    }

    void cancelWhileTheTrackPageStalls()
    {
        site->setResponse(trackPagePath(Track), StalledBody());
        const auto fetch = start(trackRequest(RingtoneFormat::Mp3));
        // Cancelled while the track page stalls, so the audio is never requested and nothing at
        // all is reported.
        fetch->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(fetch->done(), Timeout);
        QTest::qWait(50);
        QCOMPARE(sink.chunks, 0);
        QVERIFY(!sink.ended());
        QVERIFY(site->requestsTo(AudioPath(Track)).empty());
    }
};

QTEST_GUILESS_MAIN(TestPreviewFetch)
#include "test_previewfetch.moc"
