// Resolving a track page into the address of the file to download, against
// the local site, in both formats.
#include "net/httpClient.h"
#include "tests/support/formsFixture.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"
#include "ui/commands/resolveDownloadUrl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

namespace {

const QString TrackPath = QStringLiteral("/ringtone/rain-song-42");

QString trackPage(const QString &script)
{
    return QStringLiteral("<html><head><title>Rain Song</title></head><body>\n<script>\n") +
           script + QStringLiteral("\n</script>\n</body></html>");
}

QString withValue(const QString &value)
{
    return trackPage(QStringLiteral("var mp3_url = '") + value + QStringLiteral("';"));
}

} // namespace

class TestLinkResolution : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;
    std::unique_ptr<FormsFixture> forms;

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        site = std::make_unique<TestSite>(std::vector<SiteTrack>{});
        qputenv("BELVOX_SITE", site->root().toUtf8());
        forms = std::make_unique<FormsFixture>();
    }

    void cleanup()
    {
        forms.reset();
        site.reset();
    }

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
        QTest::addRow("extension in capitals")
            << withValue("//h/preview/1/A.MP3") << "http://h/mp3/1/A.MP3"
            << "http://h/iphone/1/A.m4r";
        QTest::addRow("no preview") << withValue("//h/files/1/a.mp3") << "http://h/files/1/a.mp3"
                                    << "http://h/files/1/a.m4r";
        QTest::addRow("value framed by blanks")
            << withValue(" \t //h/preview/1/a.mp3  ") << "http://h/mp3/1/a.mp3"
            << "http://h/iphone/1/a.m4r";
        QTest::addRow("only the first marker counts")
            << trackPage("var mp3_url = '//first/preview/1.mp3';\nvar mp3_url = '//second/x.mp3';")
            << "http://first/mp3/1.mp3"
            << "http://first/iphone/1.m4r";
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
    void resolvesThePagesLink()
    {
        QFETCH(QString, page);
        QFETCH(QString, mp3);
        QFETCH(QString, iphone);
        site->setResponse(TrackPath, SiteResponse::html(page));

        QCOMPARE(ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3).url, mp3);
        QCOMPARE(ResolveDownloadUrl(TrackPath, RingtoneFormat::Iphone).url, iphone);

        // One GET per resolution, of the page exactly, by the common client.
        const std::vector<LoggedRequest> requests = site->requests();
        QCOMPARE(requests.size(), size_t(2));
        for (const LoggedRequest &request : requests) {
            QCOMPARE(request.target, TrackPath.toUtf8());
            QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
        }
    }

    void failedRequestsGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addRow("not found") << 404;
        QTest::addRow("server error") << 500;
    }
    void failedRequestsGiveNothing()
    {
        QFETCH(int, status);
        SiteResponse response = SiteResponse::html(withValue("//h/preview/1/a.mp3"));
        response.status = status;
        site->setResponse(TrackPath, response);
        const LinkResolution::Resolution found = ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3);
        QCOMPARE(found.url, QString());
        QCOMPARE(found.reason, QStringLiteral("HTTP %1").arg(status));
        QCOMPARE(site->requestsTo(TrackPath).size(), size_t(1));
    }

    void unreachableSiteGivesNothing()
    {
        const QString root = site->root();
        site.reset();
        qputenv("BELVOX_SITE", root.toUtf8());
        QCOMPARE(ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3).url, QString());
    }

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
        response.chunked = paddedSize > 0;
        site->setResponse(TrackPath, response);
        QCOMPARE(ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3).url, QString());
        QCOMPARE(site->requestsTo(TrackPath).size(), size_t(1));
    }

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
        TestSite other(std::vector<SiteTrack>{});
        TestProxy proxy;
        if (viaProxy) {
            T_settingsForm &settings = forms->settings();
            settings.ProxyALCheckBox->setChecked(true);
            settings.ServerALEdit->setText(proxy.server());
            settings.PortALEdit->setText(QString::number(proxy.port()));
        }
        other.setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));

        QCOMPARE(ResolveDownloadUrl(prefix + other.host() + TrackPath, RingtoneFormat::Mp3).url,
                 QString());
        QVERIFY(other.requests().empty());
        QVERIFY(site->requests().empty());
        QVERIFY(proxy.requests().empty());
    }

    void followsRedirectsToThePage()
    {
        site->setResponse(QStringLiteral("/old"), SiteResponse::redirect(TrackPath.toUtf8()));
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));
        QCOMPARE(ResolveDownloadUrl(QStringLiteral("/old"), RingtoneFormat::Mp3).url,
                 QStringLiteral("http://h/mp3/1/a.mp3"));
    }

    void windowHandlesEventsWhileThePageArrives()
    {
        SiteResponse slow =
            SiteResponse::html(withValue("//h/preview/1/a.mp3") + QString(600, u' '));
        slow.bytesPerTick = 100;
        slow.tickDelay = std::chrono::milliseconds(20);
        site->setResponse(TrackPath, slow);

        bool resolving = false;
        bool ranDuringResolution = false;
        QTimer::singleShot(0, &forms->main(), [&] { ranDuringResolution = resolving; });
        resolving = true;
        const QString resolved = ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3).url;
        resolving = false;
        QCOMPARE(resolved, QStringLiteral("http://h/mp3/1/a.mp3"));
        QVERIFY(ranDuringResolution);
    }

    void pageComesThroughTheConfiguredProxy()
    {
        TestProxy proxy;
        T_settingsForm &settings = forms->settings();
        settings.ProxyALCheckBox->setChecked(true);
        settings.ServerALEdit->setText(proxy.server());
        settings.PortALEdit->setText(QString::number(proxy.port()));
        site->setResponse(TrackPath, SiteResponse::html(withValue("//h/preview/1/a.mp3")));

        QCOMPARE(ResolveDownloadUrl(TrackPath, RingtoneFormat::Mp3).url,
                 QStringLiteral("http://h/mp3/1/a.mp3"));
        const std::vector<LoggedRequest> viaProxy = proxy.requests();
        QCOMPARE(viaProxy.size(), size_t(1));
        QCOMPARE(viaProxy[0].target, site->url(TrackPath).toUtf8());
    }
};

QTEST_MAIN(TestLinkResolution)
#include "test_linkresolution.moc"
