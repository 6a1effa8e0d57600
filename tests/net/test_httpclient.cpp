// The HTTP client against the local site and proxy on 127.0.0.1.
#include "net/httpClient.h"
#include "testsite/testProxy.h"
#include "testsite/testSite.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QString CyrillicGreeting = QStringLiteral("Привет");
const QByteArray Utf8Greeting = CyrillicGreeting.toUtf8();
// The decoding rows expect these bytes, read in the charset their name gives, to come out as
// CyrillicGreeting.
const QByteArray Windows1251Greeting = "\xCF\xF0\xE8\xE2\xE5\xF2";
const QByteArray Koi8rGreeting = "\xF0\xD2\xC9\xD7\xC5\xD4";

// Accepts a fixed number of bytes, then fails every write like a full disk.
class FullDevice : public QIODevice
{
public:
    // Opens itself for writing at once, so the client can write to it without opening it first;
    // room is the most it will ever accept.
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    qint64 written() const { return m_written; }

protected:
    // Write-only: any read fails.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A write that would cross the cap is refused whole, not in part, so written() never
        // exceeds room; with room 1000, a 600-byte write succeeds and a second one fails, leaving
        // 600.
        if (m_written + size > m_room)
            return -1;
        m_written += size;
        return size;
    }

private:
    qint64 m_room;
    qint64 m_written = 0;
};

// Records the client's work notifications.
struct WorkLog
{
    // announced holds the value passed to onWorkBegin for each response; counts holds every value
    // passed to onWork.
    std::vector<std::int64_t> announced;
    std::vector<std::int64_t> counts;

    // Replaces any callbacks the client already had; the lambdas capture this, so the log must
    // outlive the client's requests.
    void attach(HttpClient &client)
    {
        client.onWorkBegin = [this](std::int64_t expected) { announced.push_back(expected); };
        client.onWork = [this](std::int64_t count) { counts.push_back(count); };
    }
    // Requires at least one report, values that never fall, and a last value equal to total, so
    // onWork must report running totals rather than the size of each piece.
    bool countsRiseTo(std::int64_t total) const
    {
        return !counts.empty() && std::is_sorted(counts.begin(), counts.end()) &&
               counts.back() == total;
    }
};

// Sets an environment variable for one scope.
class ScopedEnvironment
{
public:
    // Records whether the variable was set, and its old value, before overwriting it; only the
    // name pointer is kept, so the name must outlive the object, as string literals do.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Restores the old value if there was one and otherwise removes the variable, so a
        // variable that was set to empty and one that was never set stay distinct.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Joins on destruction, so it must be declared before whatever unblocks the thread.
class JoiningThread
{
public:
    // Call start only once: assigning to a std::thread that is still joinable ends the program
    // with std::terminate.
    template <typename F> void start(F &&work) { m_thread = std::thread(std::forward<F>(work)); }
    ~JoiningThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;

private Q_SLOTS:
    // One client-library init and one site serve every test function in this class.
    void initTestCase()
    {
        HttpClient::globalInit();
        site = std::make_unique<TestSite>();
    }
    // Runs before every test function and every data row, so canned responses and logged requests
    // from earlier tests never leak; several tests count the requests the site received.
    void init()
    {
        site->clearResponses();
        site->clearRequests();
    }
    void cleanupTestCase() { site.reset(); }

    // Each row pairs raw body bytes and a Content-Type with the expected text. The rows show the
    // rules: a header charset beats a page declaration, an empty header charset leaves the choice
    // to the page, and a missing or unknown charset maps each byte to the code point of the same
    // value.
    void decodesByDeclaredCharset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");

        QTest::addRow("utf-8 in the header")
            << Utf8Greeting << QByteArray("text/html; charset=utf-8") << CyrillicGreeting;
        QTest::addRow("quoted, upper-case header parameter")
            << Utf8Greeting << QByteArray("text/html;Charset=\"UTF-8\"") << CyrillicGreeting;
        QTest::addRow("windows-1251 by meta charset only")
            << QByteArray("<html><head><meta charset=\"windows-1251\"></head>" +
                          Windows1251Greeting)
            << QByteArray("text/html")
            << QString(QStringLiteral("<html><head><meta charset=\"windows-1251\"></head>") +
                       CyrillicGreeting);
        QTest::addRow("koi8-r by http-equiv, unquoted and in capitals")
            << QByteArray("<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=koi8-r'>" +
                          Koi8rGreeting)
            << QByteArray()
            << QString(QStringLiteral(
                           "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=koi8-r'>") +
                       CyrillicGreeting);
        // Byte for byte means the two UTF-8 bytes of é become two separate characters, U+00C3 and
        // U+00A9, rather than one.
        QTest::addRow("no declaration: byte for byte")
            << QByteArray("caf\xC3\xA9") << QByteArray("text/html")
            << QStringLiteral("caf\u00C3\u00A9");
        QTest::addRow("unknown name in the header: byte for byte")
            << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=x-no-such-set")
            << QStringLiteral("caf\u00C3\u00A9");
        QTest::addRow("unknown name in meta: byte for byte")
            << QByteArray("<meta charset=\"bogus\">\xE9") << QByteArray("text/html")
            << QStringLiteral("<meta charset=\"bogus\">\u00E9");
        QTest::addRow("header wins over meta")
            << QByteArray("<meta charset=\"windows-1251\">" + Utf8Greeting)
            << QByteArray("text/html; charset=utf-8")
            << QString(QStringLiteral("<meta charset=\"windows-1251\">") + CyrillicGreeting);
        QTest::addRow("empty header charset leaves it to the page")
            << QByteArray("<meta charset=\"koi8-r\">" + Koi8rGreeting)
            << QByteArray("text/html; charset=")
            << QString(QStringLiteral("<meta charset=\"koi8-r\">") + CyrillicGreeting);
        // A meta content attribute counts as a declaration only together with http-equiv, so this
        // page falls back to byte-for-byte decoding.
        QTest::addRow("content without http-equiv is not a declaration")
            << QByteArray("<meta name=\"x\" content=\"text/html; charset=koi8-r\">\xF0")
            << QByteArray("text/html")
            << QStringLiteral("<meta name=\"x\" content=\"text/html; charset=koi8-r\">\u00F0");
    }
    void decodesByDeclaredCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        // decodeHttpBody works on bytes alone, so these rows need no network.
        QCOMPARE(decodeHttpBody(body, contentType), expected);
    }

    // The site serves the same page declared four ways; only an undeclared page must come out
    // unreadable.
    void pageTextFollowsTheSitesDeclaration_data()
    {
        QTest::addColumn<PageEncoding>("encoding");
        QTest::addColumn<bool>("markerReadable");
        QTest::addRow("header") << PageEncoding::Utf8Header << true;
        QTest::addRow("meta charset") << PageEncoding::MetaCharset1251 << true;
        QTest::addRow("http-equiv") << PageEncoding::HttpEquiv1251 << true;
        QTest::addRow("undeclared") << PageEncoding::Undeclared << false;
    }
    void pageTextFollowsTheSitesDeclaration()
    {
        QFETCH(PageEncoding, encoding);
        QFETCH(bool, markerReadable);
        site->setResponse(
            QStringLiteral("/page"),
            SiteResponse::html(QStringLiteral("<html><head></head><body>We can\u2019t "
                                              "find %1</body></html>")
                                   .arg(CyrillicGreeting),
                               encoding));
        HttpClient client;
        const QString text = client.get(site->url(QStringLiteral("/page")));
        // The curly apostrophe is not ASCII, so even the English marker depends on the page being
        // decoded in the declared charset.
        QCOMPARE(text.contains(QStringLiteral("We can\u2019t find")), markerReadable);
        QCOMPARE(text.contains(CyrillicGreeting), markerReadable);
    }

    // Cookies belong to the client that received them: a second client sees none, and a client
    // without cookies enabled does not keep the one it was sent.
    void userAgentAndCookiesBelongToOneClient()
    {
        HttpClient client;
        client.setUserAgent(QStringLiteral("Mozilla/4.0 (compatible; ICS)"));
        client.setCookiesEnabled(true);
        client.get(site->url(QStringLiteral("/cookie/set?session=abc")));
        QCOMPARE(client.get(site->url(QStringLiteral("/cookie/show"))),
                 QStringLiteral("session=abc"));
        // back() is the /cookie/show request, the last one made, so the user agent must still be
        // sent after the first request.
        QCOMPARE(site->requests().back().header("User-Agent"),
                 QByteArray("Mozilla/4.0 (compatible; ICS)"));

        HttpClient other;
        other.setCookiesEnabled(true);
        QCOMPARE(other.get(site->url(QStringLiteral("/cookie/show"))), QString());

        HttpClient withoutCookies;
        withoutCookies.get(site->url(QStringLiteral("/cookie/set?session=abc")));
        QCOMPARE(withoutCookies.get(site->url(QStringLiteral("/cookie/show"))), QString());
    }

    // The Set-Cookie arrives on the redirect response itself, so the client must store it before
    // following, or /cookie/show would answer empty.
    void cookieSetByARedirectReachesItsTarget()
    {
        SiteResponse login = SiteResponse::redirect("/cookie/show");
        login.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("token=42; Path=/")));
        site->setResponse(QStringLiteral("/login"), login);
        HttpClient client;
        client.setCookiesEnabled(true);
        client.setFollowRedirects(true);
        QCOMPARE(client.get(site->url(QStringLiteral("/login"))), QStringLiteral("token=42"));
    }

    // onWorkBegin fires for each response, the redirect included, with that response's body size,
    // but only the final 2000-byte body may reach the sink.
    void redirectAnnouncesEachResponseAndDeliversOnlyTheLast()
    {
        HttpClient client;
        client.setFollowRedirects(true);
        WorkLog work;
        work.attach(client);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        client.get(site->url(QStringLiteral("/redirect?to=/blob/2000")), sink);

        // Takes the redirect body size from SiteResponse::redirect itself rather than hard-coding
        // it.
        const std::int64_t redirectBody = SiteResponse::redirect("/blob/2000").body.size();
        QCOMPARE(work.announced, (std::vector<std::int64_t>{redirectBody, 2000}));
        QVERIFY(work.countsRiseTo(2000));
        QCOMPARE(sink.data().size(), 2000);
        QVERIFY(sink.data().startsWith("abcdef"));
        // lastStatus and lastUrl describe the final hop, not the first request.
        QCOMPARE(client.lastStatus(), 200L);
        QVERIFY(client.lastUrl().endsWith(QStringLiteral("/blob/2000")));
    }

    void redirectLoopStopsAfterFifteenHops()
    {
        HttpClient client;
        client.setFollowRedirects(true);
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(site->url(QStringLiteral("/loop/0"))));
        // Sixteen requests: the first plus fifteen followed hops; the next redirect is refused and
        // the request throws.
        QCOMPARE(site->requests().size(), std::size_t(16));
    }

    // Each row must end in HttpError carrying the redirect's status: 300 and 302 with no Location,
    // a 301 with an empty one, and a plain redirect while following is off.
    void unfollowedRedirectFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<long>("status");
        QTest::addRow("302 without Location") << "/moved?status=302" << true << 302L;
        QTest::addRow("300 without Location") << "/moved?status=300" << true << 300L;
        QTest::addRow("empty Location") << "/moved-nowhere" << true << 301L;
        QTest::addRow("not following") << "/redirect?to=/blob/10" << false << 302L;
    }
    void unfollowedRedirectFails()
    {
        QFETCH(QString, target);
        QFETCH(bool, follow);
        QFETCH(long, status);
        // These pages have a redirect status but are built as plain byte responses with no
        // Location; their body must not reach the sink.
        for (const int code : {300, 302}) {
            SiteResponse moved = SiteResponse::bytes("a page that must not count", "text/html");
            moved.status = code;
            site->setResponse(QStringLiteral("/moved?status=%1").arg(code), moved);
        }
        // A redirect to an empty location, with its status switched to 301.
        SiteResponse nowhere = SiteResponse::redirect("");
        nowhere.status = 301;
        site->setResponse(QStringLiteral("/moved-nowhere"), nowhere);

        HttpClient client;
        client.setFollowRedirects(follow);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        try {
            client.get(site->url(target), sink);
            QFAIL("a redirect that ends the request must raise HttpError");
        } catch (const HttpError &error) {
            QCOMPARE(error.status(), status);
        }
        // Nothing from the failed response may be written to the sink.
        QCOMPARE(sink.data(), QByteArray());
        // The in-memory get must fail the same way as the streaming one.
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(site->url(target)));
    }

    // A site page is redirected only within the site; a file may come from
    // any host; an address with user info is never followed.
    void redirectsStayWhereTheyMay_data()
    {
        using Scope = HttpClient::RedirectScope;
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("location"); // PORT stands for the site's port
        QTest::addColumn<bool>("followed");
        const int site = int(Scope::SameSite);
        const int any = int(Scope::AnyHost);
        QTest::addRow("site: same site") << site << "/blob/10" << true;
        QTest::addRow("site: same site, absolute")
            << site << "http://127.0.0.1:PORT/blob/10" << true;
        QTest::addRow("site: other host") << site << "http://localhost:PORT/blob/10" << false;
        QTest::addRow("site: other port") << site << "http://127.0.0.1:9/blob/10" << false;
        QTest::addRow("site: other scheme") << site << "https://127.0.0.1:PORT/blob/10" << false;
        QTest::addRow("site: user info") << site << "http://u:p@127.0.0.1:PORT/blob/10" << false;
        // A scheme-relative address with user info must be refused as well.
        QTest::addRow("site: user info, no scheme")
            << site << "//u@127.0.0.1:PORT/blob/10" << false;
        QTest::addRow("file: other host") << any << "http://localhost:PORT/blob/10" << true;
        QTest::addRow("file: user info") << any << "http://u:p@localhost:PORT/blob/10" << false;
        // Even under AnyHost, any user info in the location blocks the hop.
        QTest::addRow("file: user name only") << any << "http://u@127.0.0.1:PORT/blob/10" << false;
    }
    void redirectsStayWhereTheyMay()
    {
        QFETCH(int, scope);
        QFETCH(QString, location);
        QFETCH(bool, followed);
        // The site's port is known only at run time, so the placeholder is filled in here.
        location.replace(QStringLiteral("PORT"), QString::number(site->port()));
        site->setResponse(QStringLiteral("/hop"), SiteResponse::redirect(location.toUtf8()));
        HttpClient client;
        client.setFollowRedirects(true);
        client.setRedirectScope(static_cast<HttpClient::RedirectScope>(scope));
        try {
            // /blob/10 answers with exactly 10 bytes, so that size proves the hop was followed.
            QCOMPARE(client.getBytes(site->url(QStringLiteral("/hop"))).size(), 10);
            QVERIFY2(followed, "a redirect that may not be followed was followed");
        } catch (const HttpError &error) {
            // Every refusal, including the AnyHost rows refused for user info, must carry the
            // RedirectRefused kind and this exact reason.
            QVERIFY2(!followed, error.what());
            QCOMPARE(error.kind(), HttpError::Kind::RedirectRefused);
            QCOMPARE(error.reason(), QStringLiteral("redirected away from the site"));
        }
        // The request log confirms a refused hop never reached its target and a followed one
        // reached it exactly once.
        QCOMPARE(site->requestsTo(QStringLiteral("/blob/10")).size(), size_t(followed ? 1 : 0));
    }

    // A body of exactly MaxBodyBytes fits and one byte more fails. An announced length lets the
    // client refuse before reading any body, while a chunked body reveals its size only as it is
    // read; 100 << 20 is 104857600 bytes.
    void bodiesInMemoryStopAtTheLimit_data()
    {
        constexpr std::int64_t limit = HttpClient::MaxBodyBytes;
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("refusedBeforeTheBody");
        const auto blob = [](std::int64_t size, bool chunked) {
            return QStringLiteral("/blob/%1%2").arg(size).arg(chunked ? "?chunked=1" : "");
        };
        QTest::addRow("at the limit, announced") << blob(limit, false) << true << false;
        QTest::addRow("at the limit, chunked") << blob(limit, true) << true << false;
        QTest::addRow("one byte over, announced") << blob(limit + 1, false) << false << true;
        QTest::addRow("one byte over, chunked") << blob(limit + 1, true) << false << false;
        QTest::addRow("100 MiB, announced") << blob(100 << 20, false) << false << true;
        QTest::addRow("100 MiB, chunked") << blob(100 << 20, true) << false << false;
    }
    void bodiesInMemoryStopAtTheLimit()
    {
        QFETCH(QString, target);
        QFETCH(bool, fits);
        QFETCH(bool, refusedBeforeTheBody);
        HttpClient client;
        WorkLog work;
        work.attach(client);
        if (fits) {
            QCOMPARE(client.getBytes(site->url(target)).size(), HttpClient::MaxBodyBytes);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(HttpError, client.getBytes(site->url(target)));
        // Reading stops at the limit, not after the whole body.
        QVERIFY(work.counts.empty() || work.counts.back() <= HttpClient::MaxBodyBytes);
        // An announced oversize body is refused before any onWork report; a chunked one is refused
        // only after some bytes were counted.
        QCOMPARE(work.counts.empty(), refusedBeforeTheBody);
        // The text form of get is bound by the same limit as getBytes.
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(site->url(target)));
    }

    // Writing to a device is not capped: a chunked body one byte over the in-memory limit arrives
    // whole.
    void streamedBodiesHaveNoLimit()
    {
        constexpr qint64 size = HttpClient::MaxBodyBytes + 1;
        QTemporaryFile file;
        QVERIFY(file.open());
        HttpClient client;
        client.get(site->url(QStringLiteral("/blob/%1?chunked=1").arg(size)), file);
        QCOMPARE(file.size(), size);
    }

    void errorStatusFailsWithoutTheErrorPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addRow("404") << 404;
        QTest::addRow("500") << 500;
    }
    // The error page's body is neither written to the sink nor counted by onWork, yet lastStatus
    // still records the status.
    void errorStatusFailsWithoutTheErrorPage()
    {
        QFETCH(int, status);
        HttpClient client;
        WorkLog work;
        work.attach(client);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        try {
            client.get(site->url(QStringLiteral("/status/%1").arg(status)), sink);
            QFAIL("an error status must raise HttpError");
        } catch (const HttpError &error) {
            QCOMPARE(error.status(), long(status));
        }
        QCOMPARE(sink.data(), QByteArray());
        QVERIFY(work.counts.empty());
        QCOMPARE(client.lastStatus(), long(status));
    }

    // Per the failure rows below, these targets cut the connection mid-body; a short body must
    // fail whether it was sized or chunked.
    void cutTransferFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addRow("with length") << QStringLiteral("/blob/100000?drop=5000");
        QTest::addRow("chunked") << QStringLiteral("/blob/100000?drop=5000&chunked=1");
    }
    void cutTransferFails()
    {
        QFETCH(QString, target);
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(HttpError, client.getBytes(site->url(target)));
    }

    // A chunked body has no announced length, so onWorkBegin receives -1, while the counts still
    // rise to the full 3000.
    void chunkedBodyAnnouncesNoLength()
    {
        HttpClient client;
        WorkLog work;
        work.attach(client);
        const QByteArray body = client.getBytes(site->url(QStringLiteral("/blob/3000?chunked=1")));
        QCOMPARE(body.size(), 3000);
        QCOMPARE(work.announced, std::vector<std::int64_t>{-1});
        QVERIFY(work.countsRiseTo(3000));
    }

    void streamsIntoAFile()
    {
        // 3 * 1024 * 1024 + 17 = 3145745 bytes.
        constexpr qint64 size = 3 * 1024 * 1024 + 17;
        QTemporaryFile file;
        QVERIFY(file.open());
        HttpClient client;
        WorkLog work;
        work.attach(client);
        client.get(site->url(QStringLiteral("/blob/%1").arg(size)), file);
        QCOMPARE(file.size(), size);
        QCOMPARE(work.announced, std::vector<std::int64_t>{size});
        QVERIFY(work.countsRiseTo(size));
        // Checks the last three bytes against fillerByte for their positions, so the content is
        // right at the very end, not just the length.
        QVERIFY(file.seek(size - 3));
        QByteArray tail;
        for (qint64 position = size - 3; position < size; ++position)
            tail.append(fillerByte(position));
        QCOMPARE(file.read(3), tail);
    }

    void sinkWriteErrorFails()
    {
        HttpClient client;
        // Accepts 1000 bytes of a 100000-byte body, so the write failure must surface as
        // HttpError.
        FullDevice disk(1000);
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 client.get(site->url(QStringLiteral("/blob/100000")), disk));
        QVERIFY(disk.written() <= 1000);
    }

    void unreachablePortFails()
    {
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(QStringLiteral("http://127.0.0.1:9/")));
        // Status 0 means no HTTP response was received at all.
        QCOMPARE(client.lastStatus(), 0L);
    }

    // Each failure must map to one Kind and one fixed reason string. A 407 from the site counts as
    // proxy authentication even with no proxy set, and the oversize row is refused from its
    // announced length.
    void failuresSayWhyInPlainWords_data()
    {
        QTest::addColumn<QString>("target"); // on the site, or a whole address
        QTest::addColumn<int>("proxyPort");  // 0: direct
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using Kind = HttpError::Kind;
        QTest::addRow("nothing listens") << "http://127.0.0.1:9/" << 0 << true
                                         << int(Kind::ConnectionRefused) << "connection refused";
        QTest::addRow("proxy on a closed port")
            << "/blob/10" << 9 << true << int(Kind::ProxyRefused)
            << "the proxy refused the connection";
        QTest::addRow("error status")
            << "/status/503" << 0 << true << int(Kind::Status) << "HTTP 503";
        QTest::addRow("proxy wants credentials")
            << "/status/407" << 0 << true << int(Kind::ProxyAuthentication)
            << "proxy authentication failed";
        QTest::addRow("cut mid-body")
            << "/blob/100000?drop=5000" << 0 << false << int(Kind::Cut) << "the connection was cut";
        QTest::addRow("silent server")
            << "/blob/10000?stall=0" << 0 << true << int(Kind::TimedOut) << "timed out";
        QTest::addRow("body past the cap")
            << QStringLiteral("/blob/%1").arg(HttpClient::MaxBodyBytes + 1) << 0 << true
            << int(Kind::TooLarge) << "the answer was too large";
    }
    void failuresSayWhyInPlainWords()
    {
        QFETCH(QString, target);
        QFETCH(int, proxyPort);
        QFETCH(bool, inMemory);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        HttpClient client;
        // The 400 ms total limit makes the silent-server row time out and keeps every other row
        // short.
        client.setTotalTimeout(400);
        if (proxyPort != 0)
            client.setProxy({QStringLiteral("127.0.0.1"), proxyPort, {}, {}, false});
        // A target starting with '/' is a path on the site; anything else is a whole address.
        const QString url = target.startsWith(u'/') ? site->url(target) : target;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        try {
            if (inMemory)
                client.getBytes(url);
            else
                client.get(url, sink);
            QFAIL("the request must fail");
        } catch (const HttpError &error) {
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.reason(), reason);
        }
    }

    // One row relies on the lowest-speed check; the other sets that check's values to zero and
    // relies on a 500 ms total time-out.
    void stalledTransferIsAbandoned_data()
    {
        QTest::addColumn<bool>("totalLimit");
        QTest::addRow("below the lowest speed") << false;
        QTest::addRow("past the total time-out") << true;
    }
    void stalledTransferIsAbandoned()
    {
        QFETCH(bool, totalLimit);
        HttpClient client;
        if (totalLimit) {
            client.setLowSpeedLimit(0, 0);
            client.setTotalTimeout(500);
        } else {
            client.setLowSpeedLimit(1, 1);
        }
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 client.getBytes(site->url(QStringLiteral("/blob/10000?stall=0"))));
    }

    void waitHookRunsWhileNoDataArrives()
    {
        // A request made on the UI thread relies on this to keep the window
        // painting while the server is silent.
        HttpClient client;
        client.setTotalTimeout(600);
        int waits = 0;
        int works = 0;
        client.onWait = [&] { ++waits; };
        // No body byte arrives, so onWork must never run while onWait keeps being called.
        client.onWork = [&](std::int64_t) { ++works; };
        QVERIFY_THROWS_EXCEPTION(HttpError,
                                 client.getBytes(site->url(QStringLiteral("/blob/10000?stall=0"))));
        // At least three waits must occur within the 600 ms before the time-out.
        QVERIFY(waits >= 3);
        QCOMPARE(works, 0);
    }

    // Disconnect on an idle client is a no-op, and a finished request leaves the client reporting
    // no connection.
    void disconnectWhenIdleChangesNothing()
    {
        HttpClient client;
        QVERIFY(!client.Connected());
        client.Disconnect();
        QCOMPARE(client.getBytes(site->url(QStringLiteral("/blob/1000"))).size(), 1000);
        QVERIFY(!client.Connected());
        client.Disconnect();
        QCOMPARE(client.getBytes(site->url(QStringLiteral("/blob/10"))).size(), 10);
    }

    void disconnectEndsAStalledTransfer()
    {
        // A transfer the site never finishes: without a working Disconnect
        // this test only ends when its own site shuts down.
        HttpClient client;
        client.setLowSpeedLimit(0, 0);
        // Atomics, because the transfer thread writes these flags while the test thread reads
        // them.
        std::atomic<bool> bodyStarted{false};
        std::atomic<bool> failed{false};
        std::atomic<bool> finished{false};
        client.onWork = [&bodyStarted](std::int64_t) { bodyStarted = true; };
        // Declared before stallingSite, so if the test fails early, the site is destroyed first
        // and ends the stalled request before the join waits on it.
        JoiningThread transfer;
        // A site of its own rather than the shared one, so its shutdown can end a hung transfer
        // without affecting other tests.
        TestSite stallingSite;
        const QString url = stallingSite.url(QStringLiteral("/blob/100000?stall=1000"));
        // The url is captured by value; the client is shared by reference with the test thread,
        // which calls Disconnect on it.
        transfer.start([&client, &failed, &finished, url] {
            try {
                client.get(url);
            } catch (const HttpError &) {
                failed = true;
            }
            finished = true;
        });
        // Waiting for body bytes as well as Connected makes Disconnect hit a transfer in progress,
        // not one still connecting.
        QTRY_VERIFY(bodyStarted && client.Connected());
        client.Disconnect();
        // Far beyond "promptly"; only there to fail rather than hang.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        // An interrupted get must end in HttpError, not return normally.
        QVERIFY(failed);
        QVERIFY(!client.Connected());
    }

    // Each row gives the exact Proxy-Authorization value the client must send unasked, including a
    // password with colons and an empty user and password.
    void proxyGetsBasicCredentialsWithTheFirstRequest_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addRow("plain") << "user"
                               << "secret" << QByteArray("Basic dXNlcjpzZWNyZXQ=");
        QTest::addRow("colons in the password") << "user"
                                                << "pa:ss:" << QByteArray("Basic dXNlcjpwYTpzczo=");
        QTest::addRow("empty user name") << ""
                                         << "" << QByteArray("Basic Og==");
    }
    void proxyGetsBasicCredentialsWithTheFirstRequest()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QByteArray, authorization);
        TestProxy proxy;
        HttpClient client;
        client.setProxy({proxy.server(), proxy.port(), username, password, true});
        QCOMPARE(client.getBytes(site->url(QStringLiteral("/blob/100"))).size(), 100);

        const std::vector<LoggedRequest> seen = proxy.requests();
        // One request only: the credentials went out with the first request, so no challenge round
        // trip took place.
        QCOMPARE(seen.size(), std::size_t(1));
        // Through a proxy, the request target is the whole address, not just the path.
        QCOMPARE(seen.front().target, site->url(QStringLiteral("/blob/100")).toUtf8());
        QCOMPARE(seen.front().header("Proxy-Authorization"), authorization);
        // The header goes to the proxy alone, never on to the site.
        QVERIFY(!site->requests().back().hasHeader("Proxy-Authorization"));
    }

    // With the Basic flag off, credentials wait for a challenge; this proxy never asks, so its
    // single request carries none.
    void proxyWithoutBasicFlagSendsNoCredentialsUnasked()
    {
        TestProxy proxy;
        HttpClient client;
        client.setProxy({proxy.server(), proxy.port(), "user", "secret", false});
        client.getBytes(site->url(QStringLiteral("/blob/10")));
        QCOMPARE(proxy.requests().size(), std::size_t(1));
        QVERIFY(!proxy.requests().front().hasHeader("Proxy-Authorization"));
    }

    void proxyWithoutPortIsNotReached()
    {
        HttpClient client;
        client.setProxy({QStringLiteral("127.0.0.1"), 0, "user", "secret", true});
        QVERIFY_THROWS_EXCEPTION(HttpError, client.get(site->url(QStringLiteral("/blob/10"))));
        // A proxy with port 0 fails the request without falling back to a direct connection, so
        // the site sees nothing.
        QVERIFY(site->requests().empty());
    }

    // An empty proxy server means a direct connection: the site receives a path-only target, with
    // no proxy credentials despite the flag.
    void emptyProxyServerGoesDirectWithoutCredentials()
    {
        HttpClient client;
        client.setProxy({QString(), 8080, "user", "secret", true});
        client.getBytes(site->url(QStringLiteral("/blob/10")));
        const LoggedRequest request = site->requests().back();
        QCOMPARE(request.target, QByteArray("/blob/10"));
        QVERIFY(!request.hasHeader("Proxy-Authorization"));
    }

    void environmentProxyOnlyWhenAskedFor_data()
    {
        QTest::addColumn<bool>("useEnvironment");
        QTest::addRow("direct by default") << false;
        QTest::addRow("environment when asked") << true;
    }
    void environmentProxyOnlyWhenAskedFor()
    {
        QFETCH(bool, useEnvironment);
        TestProxy proxy;
        const ScopedEnvironment httpProxy(
            "http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
        const ScopedEnvironment noProxy("no_proxy", "");
        HttpClient client;
        if (useEnvironment)
            client.useEnvironmentProxy();
        QCOMPARE(client.getBytes(site->url(QStringLiteral("/blob/10"))).size(), 10);
        // The environment proxy is used only after useEnvironmentProxy; either way, the site
        // receives exactly one request.
        QCOMPARE(proxy.requests().size(), std::size_t(useEnvironment ? 1 : 0));
        QCOMPARE(site->requests().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
