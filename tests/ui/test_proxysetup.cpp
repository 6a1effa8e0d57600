// The proxy in effect, taken from the settings dialog's controls, against a
// forward proxy and the ringtone site, both on 127.0.0.1.
#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "rules/settings/settingsStore.h"
#include "rules/tracks/resultList.h"
#include "tests/support/formsFixture.h"
#include "tests/support/siteRecords.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"
#include "ui/commands/resolveDownloadUrl.h"
#include "ui/desktop/belvoxApplication.h"
#include "workers/apiAudikoGet.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray basic(const QByteArray &credentials)
{
    return "Basic " + credentials.toBase64();
}

std::vector<SiteTrack> tracks(int count)
{
    std::vector<SiteTrack> list;
    for (int i = 0; i < count; ++i)
        list.push_back(
            {i + 1, QStringLiteral("Band %1").arg(i), QStringLiteral("Rain song %1").arg(i)});
    return list;
}

} // namespace

// Runs each case against a fresh temporary home, test site, forward proxy and set of forms. All of
// them are created in init and destroyed in cleanup, so no state carries from one test to the
// next.
class TestProxySetup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // The ringtone site: 50 tracks served 20 per page. It logs every request that reaches it
    // directly.
    std::unique_ptr<TestSite> site;
    // The forward proxy. It logs the request target and headers of every request sent through it.
    std::unique_ptr<TestProxy> proxy;
    std::unique_ptr<FormsFixture> forms;

    // The proxy's address and port are only known once it is running, so the data rows use the
    // "{proxy}" and "{port}" placeholders. For example, with the proxy on port 41000, "  {port}"
    // becomes "  41000" and "+{port}" becomes "+41000".
    QString withPorts(QString text) const
    {
        return text.replace(QStringLiteral("{proxy}"), proxy->server())
            .replace(QStringLiteral("{port}"), QString::number(proxy->port()));
    }

    // Writes straight into the settings dialog's controls and never saves them. Username and
    // password go in exactly as given, so blanks, colons and non-ASCII text reach the code under
    // test as typed.
    void fillDialog(bool enabled, const QString &server, const QString &port,
                    const QString &username, const QString &password)
    {
        T_settingsForm &dialog = forms->settings();
        dialog.ProxyALCheckBox->setChecked(enabled);
        dialog.ServerALEdit->setText(withPorts(server));
        dialog.PortALEdit->setText(withPorts(port));
        dialog.UsernameALEdit->setText(username);
        dialog.PasswordALEdit->setText(password);
    }

    // Types the query and runs the search button's click handler, as the user would. Callers read
    // ResultList as soon as this returns, so the whole search, every page included, must be
    // finished by then.
    void search(const QString &query)
    {
        forms->main().LinkAdvEdit->setText(query);
        forms->main().SearchAdvGlowButtonClick();
    }

private Q_SLOTS:
    // Called once before any test function, because every test makes HTTP requests.
    void initTestCase() { HttpClient::globalInit(); }

    // Points HOME and XDG_CONFIG_HOME into a new temporary directory. Settings saved by one test,
    // or by the user's real configuration, therefore never reach another test.
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home->filePath(QStringLiteral("config")).toUtf8());
        qputenv("BELVOX_UPDATE_SITE", "http://127.0.0.1:9");
        // Fifty tracks at 20 per page give three result pages: 20, 20 and 10.
        site = std::make_unique<TestSite>(tracks(50));
        site->setPageSize(20);
        // Set before the forms are built, so the application under test talks to this site.
        qputenv("BELVOX_SITE", site->root().toUtf8());
        proxy = std::make_unique<TestProxy>();
        forms = std::make_unique<FormsFixture>();
        // ResultList is shared global state, so it is emptied before and after each test to keep
        // result counts exact.
        ResultList.clear();
    }

    // Tears down in reverse order of creation, so the forms go first while the servers and the
    // temporary home still exist.
    void cleanup()
    {
        forms.reset();
        proxy.reset();
        site.reset();
        home.reset();
        ResultList.clear();
    }

    // Each row is a dialog state plus its expected outcome: whether the request passes through the
    // proxy, the Proxy-Authorization value, and whether the "check proxy port" warning appears. A
    // port that is blank, or that is turned into 0 by an invalid entry, leaves the proxy set but
    // unreachable. An empty or blank-only username drops the password, giving basic(":").
    void setProxyFollowsTheDialog_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("portMessage");

        QTest::addRow("switched off") << false << "{port}"
                                      << "user"
                                      << "pw" << false << QByteArray() << false;
        QTest::addRow("switched off, bad port") << false << "x"
                                                << "user"
                                                << "pw" << false << QByteArray() << false;
        QTest::addRow("credentials") << true << "{port}"
                                     << "user"
                                     << "pw" << true << basic("user:pw") << false;
        QTest::addRow("port after blanks") << true << "  {port}"
                                           << "user"
                                           << "pw" << true << basic("user:pw") << false;
        QTest::addRow("port with a sign") << true << "+{port}"
                                          << "user"
                                          << "pw" << true << basic("user:pw") << false;
        QTest::addRow("port before a blank") << true << "{port} "
                                             << "user"
                                             << "pw" << false << QByteArray() << true;
        QTest::addRow("port not a number") << true << "80a"
                                           << "user"
                                           << "pw" << false << QByteArray() << true;
        QTest::addRow("port blank") << true << "   "
                                    << "user"
                                    << "pw" << false << QByteArray() << false;
        QTest::addRow("password without user") << true << "{port}"
                                               << ""
                                               << "secret" << true << basic(":") << false;
        QTest::addRow("blank user") << true << "{port}"
                                    << "  "
                                    << "secret" << true << basic(":") << false;
        QTest::addRow("user with blanks") << true << "{port}"
                                          << " bob "
                                          << " pw " << true << basic(" bob : pw ") << false;
        QTest::addRow("colon in password") << true << "{port}"
                                           << "a"
                                           << "b:c" << true << basic("a:b:c") << false;
        QTest::addRow("non-ascii")
            << true << "{port}" << QStringLiteral("jürgen") << QStringLiteral("пароль") << true
            << basic(QStringLiteral("jürgen:пароль").toUtf8()) << false;
    }
    // Applies the dialog's proxy to a plain HttpClient through set_proxy and fetches one page. The
    // test then checks the warning texts, the proxy's log, and that the credentials never reach
    // the site itself.
    void setProxyFollowsTheDialog()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, port);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, viaProxy);
        QFETCH(QByteArray, authorization);
        QFETCH(bool, portMessage);
        fillDialog(enabled, QStringLiteral("{proxy}"), port, username, password);

        HttpClient client;
        forms->main().set_proxy(client);
        // Keeps the failed connection attempt in the port-0 rows short instead of leaving the test
        // waiting.
        client.setConnectTimeout(5);
        try {
            client.get(site->url(QStringLiteral("/cookie/show")));
        } catch (const HttpError &) {
            QVERIFY(!viaProxy); // only a proxy on port 0 is out of reach
        }

        QCOMPARE(forms->messageTexts(),
                 portMessage ? QStringList{"Please, check proxy port"} : QStringList{});
        const std::vector<LoggedRequest> proxied = proxy->requests();
        QCOMPARE(proxied.size(), size_t(viaProxy ? 1 : 0));
        if (viaProxy) {
            // A forward proxy receives the full absolute URL as the request target, not just the
            // path.
            QCOMPARE(proxied[0].target, site->url(QStringLiteral("/cookie/show")).toUtf8());
            QCOMPARE(proxied[0].header("Proxy-Authorization"), authorization);
        }
        for (const LoggedRequest &request : site->requests())
            QVERIFY(!request.hasHeader("Proxy-Authorization"));
    }

    // Runs DecideProxy directly. Leading spaces are skipped and a sign is accepted, so "-8" gives
    // -8. A trailing blank, a leading tab, a lone sign or a number too large for an int marks the
    // port invalid with port 0. Blank or empty text gives port 0 but is not marked invalid.
    void portRulesOfTheDecision_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("invalid");
        QTest::addRow("plain") << "8080" << 8080 << false;
        QTest::addRow("leading blanks") << " 8080" << 8080 << false;
        QTest::addRow("trailing blank") << "8080 " << 0 << true;
        QTest::addRow("blanks only") << "   " << 0 << false;
        QTest::addRow("empty") << "" << 0 << false;
        QTest::addRow("tab before") << "\t8080" << 0 << true;
        QTest::addRow("signs") << "-8" << -8 << false;
        QTest::addRow("sign alone") << "+" << 0 << true;
        QTest::addRow("too large") << "99999999999" << 0 << true;
    }
    void portRulesOfTheDecision()
    {
        QFETCH(QString, port);
        QFETCH(int, expected);
        QFETCH(bool, invalid);
        // The proxy is switched on with server "p" and no credentials. Even an invalid port still
        // yields a proxy, which is why decision.proxy is checked before its port is read.
        const ProxyDecision decision = DecideProxy({true, QStringLiteral("p"), port, {}, {}});
        QVERIFY(decision.proxy);
        QCOMPARE(decision.proxy->port, expected);
        QCOMPARE(decision.portInvalid, invalid);
    }

    void searchRequestsCarryTheProxy_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addRow("switched on") << true;
        QTest::addRow("switched off") << false;
    }
    // One search must fetch every result page, and with the proxy switched on, each page request
    // must pass through it with credentials.
    void searchRequestsCarryTheProxy()
    {
        QFETCH(bool, enabled);
        // Typed and never saved: the controls are the proxy in effect.
        fillDialog(enabled, QStringLiteral("{proxy}"), QStringLiteral("{port}"),
                   QStringLiteral("user"), QStringLiteral("secret"));

        search(QStringLiteral("rain song"));

        // All 50 tracks arrive only if the second and third pages were fetched too.
        QCOMPARE(ResultList.size(), size_t(50));
        const std::vector<LoggedRequest> atSite = site->requestsTo("/search");
        QVERIFY(atSite.size() >= 3); // the first page and the pages after it
        const std::vector<LoggedRequest> proxied = proxy->requests();
        if (!enabled) {
            QVERIFY(proxied.empty());
            return;
        }
        // Equal counts mean no page request bypassed the proxy.
        QCOMPARE(proxied.size(), atSite.size());
        QVERIFY(
            proxied.front().target.startsWith(site->url(QStringLiteral("/search?q=")).toUtf8()));
        // Checks every request, not just the first: the later page requests must carry the
        // credentials too.
        for (const LoggedRequest &request : proxied)
            QCOMPARE(request.header("Proxy-Authorization"), basic("user:secret"));
    }

    void trackPageRequestCarriesTheProxy_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addRow("switched on") << true;
        QTest::addRow("switched off") << false;
    }
    // Resolving a track's download address fetches the track page once, and that fetch must follow
    // the dialog's proxy setting.
    void trackPageRequestCarriesTheProxy()
    {
        QFETCH(bool, enabled);
        fillDialog(enabled, QStringLiteral("{proxy}"), QStringLiteral("{port}"),
                   QStringLiteral("user"), QStringLiteral("secret"));
        const SiteTrack track = site->tracks().front();
        const QString page = site->url(trackPagePath(track));

        // The track page path goes in, and the audio file's URL on the same site comes out.
        // Together with the single logged request, this shows the audio address was read from the
        // page without fetching the audio itself.
        QCOMPARE(ResolveDownloadUrl(trackPagePath(track), RingtoneFormat::Mp3).url,
                 site->url(AudioPath(track)));

        const std::vector<LoggedRequest> atSite = site->requests();
        QCOMPARE(atSite.size(), size_t(1));
        QCOMPARE(atSite[0].header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
        const std::vector<LoggedRequest> proxied = proxy->requests();
        QCOMPARE(proxied.size(), size_t(enabled ? 1 : 0));
        if (enabled) {
            QCOMPARE(proxied[0].target, page.toUtf8());
            QCOMPARE(proxied[0].header("Proxy-Authorization"), basic("user:secret"));
        }
    }

    // Saved settings must be reloaded after a restart and used for the next search.
    void savedProxyCarriesTheNextSearchAfterARestart()
    {
        fillDialog(true, QStringLiteral("{proxy}"), QStringLiteral("{port}"),
                   QStringLiteral("saved"), QStringLiteral("pw"));
        // Saves into the configuration under the temporary home set up in init.
        forms->settings().SaveAdvToolButtonClick();
        // Destroying and rebuilding the forms acts as an application restart that keeps the saved
        // configuration.
        forms.reset();
        forms = std::make_unique<FormsFixture>();
        // A freshly built dialog does not show the saved proxy until the main form has been
        // activated.
        QVERIFY(!forms->settings().ProxyALCheckBox->isChecked());

        forms->main().FormActivate(); // the first activation loads the dialog
        search(QStringLiteral("rain song"));

        const std::vector<LoggedRequest> proxied = proxy->requests();
        QVERIFY(!proxied.empty());
        // The credentials can only have come from the saved settings, since nothing was typed into
        // the new dialog.
        QCOMPARE(proxied.front().header("Proxy-Authorization"), basic("saved:pw"));
    }
};

int main(int argc, char *argv[])
{
    // The application object is created before the test runs, so the widgets and network code
    // inside the test run in a working application.
    BelvoxApplication application(argc, argv);
    TestProxySetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_proxysetup.moc"
