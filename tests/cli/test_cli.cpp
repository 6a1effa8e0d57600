// belvox-cli run as a user runs it, against the local site.
#include "rules/settings/settingsStore.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "tests/support/cliRun.h"
#include "testsite/silentMp3.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"

#include <QtTest>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The program under test comes from a build definition, so every run starts the same belvox-cli
// that was just built.
const QString CliProgram = QStringLiteral(BELVOX_CLI_PROGRAM);

// Mika's Hate is the only track that does not match "love", so that search finds four of these
// five. The tests rely on the rows it yields: row 1 is abba (index 1), row 2 is Abba (index 2),
// row 3 is Kate (index 4) and row 4 is Zed.
std::vector<SiteTrack> catalogue()
{
    return {{101, QStringLiteral("Zed"), QStringLiteral("Love Song")},
            {102, QStringLiteral("abba"), QStringLiteral("Love Me")},
            {103, QStringLiteral("Abba"), QStringLiteral("Lovely")},
            {104, QStringLiteral("Mika"), QStringLiteral("Hate")},
            {105, QStringLiteral("Kate"), QStringLiteral("Love: <Extended>")}};
}

// Whether a terminal would take c for a command rather than text.
bool steersATerminal(QChar c)
{
    // Catches C0 controls except the newline, DEL and the C1 range, and the bidirectional
    // embeddings, overrides and isolates. For example ESC (0x1B) is caught, while its printable
    // picture U+241B is not.
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

QStringList filesIn(const QTemporaryDir &folder)
{
    // Hidden is included so that a file whose name starts with a dot still counts. QDir::Name
    // without IgnoreCase sorts by case, which is why "Abba__…" and "Kate__…" come before "abba__…"
    // in the expected lists.
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString filePath(const SiteTrack &track)
{
    // The address at which the site serves a track's file; overriding it changes what a download
    // of that track receives.
    return QStringLiteral("/mp3/%1/%2.mp3").arg(track.id).arg(trackFileName(track));
}

SiteResponse pacedMp3(int frames, int bytesPerTick, std::chrono::milliseconds delay)
{
    // The file is sent bytesPerTick at a time with tickDelay between pieces. For example,
    // pacedMp3(200, 4096, 40 ms) sends 4096 bytes every 40 ms until the 200 frames are out.
    SiteResponse file = SiteResponse::bytes(silentMp3(frames), "audio/mpeg");
    file.bytesPerTick = bytesPerTick;
    file.tickDelay = delay;
    return file;
}

// A port on loopback that takes no connection: its listener's queue is full
// and never served, so a connect to it neither succeeds nor fails.
class Blackhole
{
public:
    Blackhole()
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero so the kernel picks a free one, and getsockname writes it back
        // into address. A backlog of 0 lets the listener hold only the one pending connection made
        // below.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("no listener on loopback");
        m_port = ntohs(address.sin_port);
        // This connection is never accepted. It completes in the kernel and fills the queue, so
        // any later connect gets no answer at all.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length) != 0)
            qFatal("cannot fill the listener's queue");
    }
    ~Blackhole()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    Blackhole(const Blackhole &) = delete;
    Blackhole &operator=(const Blackhole &) = delete;

    // Written into a track page's links, so that a download aims at this port.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    // One site is shared by every test function; cleanup clears its responses after each function.
    TestSite m_site{catalogue()};
    QTemporaryDir m_home;

    // Starts the program without waiting, for tests that must act while it runs. BELVOX_SITE
    // points it at the shared site unless another root is given.
    void start(QProcess &process, const QStringList &arguments, const QString &site = {},
               const QString &program = CliProgram)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BELVOX_SITE"), site.isEmpty() ? m_site.root() : site);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
    }

    // Runs to completion. program can be a shell or script(1) that wraps belvox-cli, with
    // CliProgram passed among the arguments.
    CliRun run(const QStringList &arguments, const QString &site = {},
               const QString &program = CliProgram)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BELVOX_SITE"), site.isEmpty() ? m_site.root() : site);
        return runCli(program, arguments, environment);
    }

    // SkipEmptyParts drops the empty piece after the trailing newline, so "a\nb\n" gives two lines
    // rather than three.
    static QStringList lines(const QString &text) { return text.split(u'\n', Qt::SkipEmptyParts); }

    // Downloads picks from site, sends signal once partial files have appeared,
    // and checks that the run ends as interrupted with nothing left behind;
    // its progress lines go to progress.
    void stopOnceReceiving(const TestSite &site, const QString &picks, qsizetype partials,
                           int signal, QStringList *progress = nullptr)
    {
        QTemporaryDir folder;
        QProcess process;
        start(process,
              {QStringLiteral("download"), QStringLiteral("love"), QStringLiteral("--pick"), picks,
               QStringLiteral("--folder"), folder.path()},
              site.root());
        // Partial files appearing is the sign that the transfers are under way; the wait lasts up
        // to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(folder).size(), partials, 30000);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        // Well inside the 30 s a connect may take: a stop waits for nothing.
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // 130 is the status that the help text names for "interrupted".
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(u"interrupted"));
        // An empty folder shows that each partial file was removed, not merely left unfinished.
        QCOMPARE(filesIn(folder), QStringList());
        if (progress)
            *progress = lines(QString::fromLocal8Bit(process.readAllStandardOutput()));
    }

private Q_SLOTS:
    void cleanup()
    {
        // Removes the stored settings so that a folder stored by one test cannot become another
        // test's download folder.
        QFile::remove(SettingsStore::location(SettingsKey));
        m_site.clearResponses();
    }

    // Zed comes last although it is first in the catalogue, so the numbering follows the CLI's
    // sorting, not the site's order.
    void searchListsSortedNumberedRows()
    {
        const CliRun result = run({QStringLiteral("search"), QStringLiteral("love")});
        QCOMPARE(result.status, 0);
        QCOMPARE(lines(result.out), (QStringList{QStringLiteral("1  abba --- Love Me"),
                                                 QStringLiteral("2  Abba --- Lovely"),
                                                 QStringLiteral("3  Kate --- Love: <Extended>"),
                                                 QStringLiteral("4  Zed --- Love Song")}));
        QCOMPARE(result.err, QString());
    }

    void searchAsJson()
    {
        const CliRun result =
            run({QStringLiteral("search"), QStringLiteral("mika hate"), QStringLiteral("--json")});
        QCOMPARE(result.status, 0);
        const QStringList objects = lines(result.out);
        QCOMPARE(objects.size(), 1);
        const QJsonObject object = QJsonDocument::fromJson(objects[0].toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("artist")).toString(), QStringLiteral("Mika"));
        QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("Hate"));
        // catalogue()[3] is Mika's Hate; the url is the full address of its track page on the
        // site.
        QCOMPARE(object.value(QStringLiteral("url")).toString(),
                 m_site.url(trackPagePath(catalogue()[3])));
    }

    // The status encodes the outcome: 1 for nothing found, 2 for a site that cannot be reached,
    // and 64 for a mistake in the command line.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("siteUp");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addRow("nothing found")
            << QStringList{"search", "nowhere"} << true << 1 << "Sorry, nothing found.";
        QTest::addRow("site unreachable")
            << QStringList{"search", "love"} << false << 2 << "could not be reached";
        QTest::addRow("short query")
            << QStringList{"search", " lo "} << true << 64 << "at least 3 characters";
        QTest::addRow("no command") << QStringList{} << true << 64 << "command is missing";
        QTest::addRow("unknown option")
            << QStringList{"search", "love", "--fast"} << true << 64 << "unknown option";
        QTest::addRow("download without pick")
            << QStringList{"download", "love"} << true << 64 << "--pick";
        QTest::addRow("pick zero")
            << QStringList{"download", "love", "--pick", "0"} << true << 64 << "--pick";
        QTest::addRow("pick past the end")
            << QStringList{"download", "love", "--pick", "9"} << true << 64 << "there is no row 9";
        // The message also names the search's count, 4 tracks, so the user sees the valid range of
        // rows.
        QTest::addRow("pick past a thousand")
            << QStringList{"download", "love", "--pick", "2,1001"} << true << 64
            << "there is no row 1001: the search found 4 tracks";
        QTest::addRow("no jobs") << QStringList{"download", "love", "--pick", "1", "--jobs", "0"}
                                 << true << 64 << "--jobs";
        QTest::addRow("bad format")
            << QStringList{"download", "love", "--pick", "1", "--format", "wav"} << true << 64
            << "mp3 or m4r";
    }
    void exitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, siteUp);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Cases with the site down get a loopback port that the test site does not serve, instead
        // of the site's root.
        const CliRun result =
            run(arguments, siteUp ? QString() : QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // Every message carries the program's name, and stdout stays empty, so a failure never
        // mixes into output meant for a pipe.
        QVERIFY2(result.err.contains(QStringLiteral("belvox-cli: ")), qPrintable(result.err));
        QCOMPARE(result.out, QString());
    }

    void helpAndVersion()
    {
        const CliRun help = run({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("belvox-cli download QUERY --pick")));
        QVERIFY(help.out.contains(QStringLiteral("[--jobs N]")));
        QVERIFY(help.out.contains(QStringLiteral("130 interrupted")));
        for (const QString &line : lines(help.out))
            QVERIFY2(line.size() < 80, qPrintable(line)); // an 80-column terminal wraps none
        const CliRun version = run({QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        QCOMPARE(version.out, QStringLiteral("belvox-cli 2.1.1.138\n"));
    }

    void downloadSavesPickedRowsUnderTheWindowsNames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addRow("mp3") << "mp3"
                             << ".mp3";
        QTest::addRow("m4r") << "m4r"
                             << ".m4r";
    }
    // Picks 1 and 3 are abba's "Love Me" and Kate's "Love: <Extended>". The name "Kate__Love
    // Extended" shows that the colon and angle brackets are dropped. Both formats are checked
    // against the byte count that the site serves by default.
    void downloadSavesPickedRowsUnderTheWindowsNames()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QTemporaryDir folder;
        const CliRun result =
            run({QStringLiteral("download"), QStringLiteral("love"), QStringLiteral("--pick"),
                 QStringLiteral("1,3"), QStringLiteral("--format"), format,
                 QStringLiteral("--folder"), folder.path()});
        QCOMPARE(result.status, 0);
        const QStringList expected{QStringLiteral("Kate__Love Extended") + extension,
                                   QStringLiteral("abba__Love Me") + extension};
        const QStringList saved =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(saved, expected);
        for (const QString &name : saved)
            QCOMPARE(QFileInfo(folder.filePath(name)).size(), qint64(silentMp3().size()));
        // Not a terminal: one line per file, no redrawing.
        const QStringList progress = lines(result.out);
        QCOMPARE(progress.size(), 2);
        for (const QString &line : progress) {
            QVERIFY2(line.contains(QStringLiteral("100%")), qPrintable(line));
            QVERIFY2(!line.contains(u'\x1b'), qPrintable(line));
        }
    }

    // The folder is stored under the settings key "path". The "Saving to" line appears only when
    // the folder comes from the settings.
    void downloadGoesToTheStoredFolder()
    {
        QTemporaryDir folder;
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder.path());
        const CliRun result = run({QStringLiteral("download"), QStringLiteral("mika hate"),
                                   QStringLiteral("--pick"), QStringLiteral("1")});
        QCOMPARE(result.status, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Mika__Hate.mp3")});
        QVERIFY2(result.err.contains(QStringLiteral("Saving to ") + folder.path()),
                 qPrintable(result.err));
        // Told only when the folder was not named.
        const CliRun named =
            run({QStringLiteral("download"), QStringLiteral("mika hate"), QStringLiteral("--pick"),
                 QStringLiteral("1"), QStringLiteral("--folder"), folder.path()});
        QCOMPARE(named.status, 0);
        QCOMPARE(named.err, QString());
    }

    void stoppedDownloadsLeaveNothingBehind_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("Ctrl+C") << int(SIGINT);
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("terminal closed") << int(SIGHUP);
    }
    // 4000 frames at 4096 bytes every 20 ms keep both transfers running well past the moment the
    // signal is sent.
    void stoppedDownloadsLeaveNothingBehind()
    {
        QFETCH(int, signal);
        // Both transfers under way: their partial files exist.
        m_site.setAudioPace(
            {.frames = 4000, .bytesPerTick = 4096, .tickDelay = std::chrono::milliseconds(20)});
        QStringList progress;
        stopOnceReceiving(m_site, QStringLiteral("1,2"), 2, signal, &progress);
        // The pace is reset before the early return, so a failed check inside stopOnceReceiving
        // still leaves the shared site unpaced.
        m_site.setAudioPace({});
        // A failing QCOMPARE or QVERIFY returns only from stopOnceReceiving, so the caller has to
        // check for a failure itself before going on.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(progress.size(), 2);
        for (const QString &line : progress) {
            QVERIFY2(line.endsWith(QStringLiteral("  interrupted")), qPrintable(line));
        }
    }

    void failedDownloadLeavesNothingBehind()
    {
        QTemporaryDir folder;
        const SiteTrack track = catalogue()[3];
        // This is filePath(track): Mika's file answers 404 while its track page stays normal.
        m_site.setResponse(QStringLiteral("/mp3/%1/%2.mp3").arg(track.id).arg(trackFileName(track)),
                           SiteResponse::error(404));
        const CliRun result =
            run({QStringLiteral("download"), QStringLiteral("mika hate"), QStringLiteral("--pick"),
                 QStringLiteral("1"), QStringLiteral("--folder"), folder.path()});
        // Status 2 with a count of failures; the folder is checked below to hold no partial file.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(QStringLiteral("1 of 1 downloads failed")),
                 qPrintable(result.err));
        // In the words of the window's notice line.
        QVERIFY2(result.out.contains(QStringLiteral("Mika__Hate.mp3  failed: HTTP 404")),
                 qPrintable(result.out));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void siteTextCannotSteerTheTerminal()
    {
        // The artist carries a title-setting OSC sequence and a screen-clearing CSI sequence. The
        // title carries a colour CSI, the one-character C1 CSI, a right-to-left override and a
        // left-to-right isolate.
        const SiteTrack evil{201, QStringLiteral("Evil\x1b]0;pwned\x07\x1b[2J"),
                             QStringLiteral("Tune\x1b[31m\u009b\u202e\u2066 red")};
        TestSite site({evil});
        // The track page names no file, so the download fails with status 2 after it has printed
        // the row's name.
        site.setResponse(trackPagePath(evil), SiteResponse::html(QStringLiteral("<p>gone</p>")));
        QTemporaryDir folder;
        const CliRun listing = run({QStringLiteral("search"), QStringLiteral("tune")}, site.root());
        const CliRun json =
            run({QStringLiteral("search"), QStringLiteral("tune"), QStringLiteral("--json")},
                site.root());
        const CliRun download =
            run({QStringLiteral("download"), QStringLiteral("tune"), QStringLiteral("--pick"),
                 QStringLiteral("1"), QStringLiteral("--folder"), folder.path()},
                site.root());
        QCOMPARE(listing.status, 0);
        QCOMPARE(json.status, 0);
        QCOMPARE(download.status, 2);
        // ESC and BEL appear as their control pictures U+241B and U+2407, so the text stays
        // readable but is not acted upon.
        QVERIFY2(listing.out.contains(QStringLiteral("Evil\u241b]0;pwned\u2407\u241b[2J")),
                 qPrintable(listing.out));
        QVERIFY2(download.err.contains(QStringLiteral("no file found for row 1: Evil")),
                 qPrintable(download.err));
        for (const QString &text :
             {listing.out, listing.err, download.out, download.err, json.out}) {
            for (const QChar c : text)
                QVERIFY2(!steersATerminal(c), qPrintable(text));
        }
        // The JSON keeps the exact text, escaped.
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("artist")).toString(), evil.artist);
        QCOMPARE(object.value(QStringLiteral("title")).toString(), evil.title);
    }

    void loneSurrogatesBecomeReplacementCharacters()
    {
        // 0xD800 is a high surrogate with no low surrogate after it, which makes it invalid on its
        // own.
        const SiteTrack lone{301, QStringLiteral("Lone"), QStringLiteral("Half ") + QChar(0xD800)};
        const QString html = resultPageHtml({QStringLiteral("lone"), {&lone}, 1, 1, 1});
        // The string's code units are copied without re-encoding, so the unpaired surrogate
        // reaches the response exactly as it stands.
        const QByteArray utf16(reinterpret_cast<const char *>(html.utf16()), html.size() * 2);
        m_site.setResponse(QStringLiteral("/search"),
                           SiteResponse::bytes(utf16, "text/html; charset=utf-16le"));
        const CliRun json =
            run({QStringLiteral("search"), QStringLiteral("lone"), QStringLiteral("--json")});
        const CliRun listing = run({QStringLiteral("search"), QStringLiteral("lone")});
        QCOMPARE(json.status, 0);
        // Neither output may carry the surrogate, not even as a JSON escape; both must show U+FFFD
        // in its place.
        QVERIFY2(!json.out.contains(QStringLiteral("\\ud800"), Qt::CaseInsensitive),
                 qPrintable(json.out));
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("Half \uFFFD"));
        QCOMPARE(listing.out, QStringLiteral("1  Lone --- Half \uFFFD\n"));
    }

    void stopWhileTrackPagesAreReadLeavesNothingBehind()
    {
        // Row 1 is received slowly while row 2's track page never comes.
        TestSite site(catalogue());
        site.setAudioPace(
            {.frames = 4000, .bytesPerTick = 4096, .tickDelay = std::chrono::milliseconds(20)});
        const SiteTrack second = catalogue()[2];
        SiteResponse stalled = SiteResponse::html(trackPageHtml(second, site.host()));
        // Row 2 (index 2) gets a track page that stalls, so its file is never asked for; only row
        // 1's partial file appears.
        stalled.stallAfter = 0;
        site.setResponse(trackPagePath(second), stalled);
        stopOnceReceiving(site, QStringLiteral("1,2"), 1, SIGTERM);
    }

    void interruptWhileConnectingEndsTheRun()
    {
        // The partial file is open while its connection never completes.
        const Blackhole hole;
        // A site of its own, so the override with the blackhole never touches the shared site.
        TestSite site(catalogue());
        const SiteTrack first = catalogue()[1];
        site.setResponse(trackPagePath(first),
                         SiteResponse::html(trackPageHtml(first, hole.host())));
        // The stop must come within 15 s even though the connection would otherwise wait
        // unanswered.
        stopOnceReceiving(site, QStringLiteral("1"), 1, SIGINT);
    }

    void closedOutputEndsTheOutputNotTheDownloads()
    {
        // Row 1 ends first; row 2 ends after the reader has gone, row 3 later still.
        TestSite site(catalogue());
        // Index 2 is row 2, with 200 frames at 40 ms ticks; index 4 is row 3, with 800 frames, so
        // it ends last. Row 1 is not paced and finishes first.
        site.setResponse(filePath(catalogue()[2]),
                         pacedMp3(200, 4096, std::chrono::milliseconds(40)));
        site.setResponse(filePath(catalogue()[4]),
                         pacedMp3(800, 4096, std::chrono::milliseconds(40)));
        QTemporaryDir folder;
        // head takes row 1's line and goes; the status is belvox-cli's.
        const CliRun result =
            run({QStringLiteral("-c"),
                 QStringLiteral("\"$0\" \"$@\" | head -1; exit ${PIPESTATUS[0]}"), CliProgram,
                 QStringLiteral("download"), QStringLiteral("love"), QStringLiteral("--pick"),
                 QStringLiteral("1,2,3"), QStringLiteral("--folder"), folder.path()},
                site.root(), QStringLiteral("/bin/bash"));
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains(QStringLiteral("abba__Love Me.mp3")), qPrintable(result.out));
        QCOMPARE(lines(result.out).size(), qsizetype(1));
        // All three files are saved and the status is 0: once the reader has gone, only the output
        // stops, not the downloads.
        QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("Abba__Lovely.mp3"),
                                               QStringLiteral("Kate__Love Extended.mp3"),
                                               QStringLiteral("abba__Love Me.mp3")}));
    }

    void terminalProgressFitsTheTerminal()
    {
        std::vector<SiteTrack> tracks;
        // 15 long rows are more than the 10 terminal rows can hold, and the long names are wider
        // than 60 columns, so both limits are tested.
        for (int i = 0; i < 15; ++i)
            tracks.push_back({600 + i, QStringLiteral("A band with a rather long name %1").arg(i),
                              QStringLiteral("And a title that goes on and on and on")});
        TestSite site(tracks);
        site.setAudioPace(
            {.frames = 200, .bytesPerTick = 4096, .tickDelay = std::chrono::milliseconds(20)});
        QStringList picks;
        for (int row = 1; row <= 15; ++row)
            picks.append(QString::number(row));
        QTemporaryDir folder;
        // A terminal of 60 columns and 10 rows, made by script(1).
        const QString command =
            QStringLiteral("stty cols 60 rows 10 && exec \"$0\" download band --pick %1 "
                           "--folder \"$1\"")
                .arg(picks.join(u','));
        // script's -q keeps its own messages out, -f flushes, -e returns the child's status, and
        // -c names the command. /dev/null throws away the typescript, while the screen itself
        // arrives on stdout.
        const CliRun result =
            run({QStringLiteral("-qfec"),
                 QStringLiteral("sh -c '%1' '%2' '%3'").arg(command, CliProgram, folder.path()),
                 QStringLiteral("/dev/null")},
                site.root(), QStringLiteral("script"));
        QCOMPARE(result.status, 0);
        QCOMPARE(filesIn(folder).size(), qsizetype(15));
        const QString screen = result.out;
        QVERIFY2(screen.contains(QStringLiteral("Searching… page 1, 15 tracks")),
                 qPrintable(screen));
        QVERIFY2(screen.contains(QStringLiteral("15 done, 0 waiting")), qPrintable(screen));
        // The redraw never climbs past the frame it drew, which fits the rows.
        static const QRegularExpression up(QStringLiteral("\x1b\\[(\\d+)A"));
        // A cursor-up of at most 9 keeps the redrawn frame inside the 10 rows.
        for (const QRegularExpressionMatch &match : up.globalMatch(screen))
            QVERIFY2(match.captured(1).toInt() <= 9, qPrintable(match.captured()));
        // No line wraps.
        static const QRegularExpression control(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
        for (QString line : screen.split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1); // the terminal's own line end
            // Only the text after the last carriage return stays on screen, and control sequences
            // take no columns. So at most 59 shown characters leave the 60th column free.
            const QString shown = line.section(u'\r', -1).remove(control);
            QVERIFY2(shown.size() <= 59, qPrintable(shown));
        }
    }

    void manyPicksTakeTurns()
    {
        std::vector<SiteTrack> tracks;
        // Band names are zero-padded to three digits, for example "Band 007", so every name is
        // distinct.
        for (int i = 0; i < 530; ++i)
            tracks.push_back({1000 + i, QStringLiteral("Band %1").arg(i, 3, 10, QChar(u'0')),
                              QStringLiteral("Chime")});
        TestSite site(tracks);
        QStringList picks;
        for (int row = 1; row <= 520; ++row)
            picks.append(QString::number(row));
        QTemporaryDir folder;
        // Far fewer descriptors than picks: they must wait their turn.
        const CliRun result = run(
            {QStringLiteral("-c"), QStringLiteral("ulimit -n 256 && exec \"$0\" \"$@\""),
             CliProgram, QStringLiteral("download"), QStringLiteral("chime"),
             QStringLiteral("--pick"), picks.join(u','), QStringLiteral("--folder"), folder.path()},
            site.root(), QStringLiteral("/bin/sh"));
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(filesIn(folder).size(), qsizetype(520));
        QCOMPARE(lines(result.out).size(), qsizetype(520));
    }

    void picksOfOneNameGetFilesOfTheirOwn()
    {
        const std::vector<SiteTrack> twins{{401, QStringLiteral("Twin"), QStringLiteral("Song")},
                                           {402, QStringLiteral("Twin"), QStringLiteral("Song")}};
        TestSite site(twins);
        // Track 402's file is only 5 frames long, so the two files differ in size and can be told
        // apart.
        site.setResponse(filePath(twins[1]), SiteResponse::bytes(silentMp3(5), "audio/mpeg"));
        const CliRun listing =
            run({QStringLiteral("search"), QStringLiteral("twin"), QStringLiteral("--json")},
                site.root());
        // The search output shows which row is 401; value(0) yields an empty string when there is
        // no line.
        const bool firstRowIs401 = QJsonDocument::fromJson(lines(listing.out).value(0).toUtf8())
                                       .object()
                                       .value(QStringLiteral("url"))
                                       .toString()
                                       .endsWith(u"-401");
        QTemporaryDir folder;
        const CliRun result =
            run({QStringLiteral("download"), QStringLiteral("twin"), QStringLiteral("--pick"),
                 QStringLiteral("1,2"), QStringLiteral("--folder"), folder.path()},
                site.root());
        QCOMPARE(result.status, 0);
        // Row 1's file keeps the plain name and row 2's gets " (2)". The sizes below check which
        // track landed in which file.
        QCOMPARE(filesIn(folder), (QStringList{QStringLiteral("Twin__Song (2).mp3"),
                                               QStringLiteral("Twin__Song.mp3")}));
        const qint64 sizes[] = {silentMp3().size(), silentMp3(5).size()};
        QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("Twin__Song.mp3"))).size(),
                 sizes[firstRowIs401 ? 0 : 1]);
        QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("Twin__Song (2).mp3"))).size(),
                 sizes[firstRowIs401 ? 1 : 0]);
    }
};

// A test without a GUI; the programs are run as separate processes.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
