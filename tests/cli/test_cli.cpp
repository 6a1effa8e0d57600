// belvox-cli run as a user runs it, against the local site.
#include "rules/settings/settingsStore.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "tests/support/cliRun.h"
#include "testsite/silentMp3.h"
#include "testsite/testSite.h"

#include <QtTest>

namespace {

const QString CliProgram = QStringLiteral(BELVOX_CLI_PROGRAM);

std::vector<SiteTrack> catalogue()
{
    return {{101, QStringLiteral("Zed"), QStringLiteral("Love Song")},
            {102, QStringLiteral("abba"), QStringLiteral("Love Me")},
            {103, QStringLiteral("Abba"), QStringLiteral("Lovely")},
            {104, QStringLiteral("Mika"), QStringLiteral("Hate")},
            {105, QStringLiteral("Kate"), QStringLiteral("Love: <Extended>")}};
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    TestSite m_site{catalogue()};
    QTemporaryDir m_home;

    CliRun run(const QStringList &arguments, const QString &site = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BELVOX_SITE"), site.isEmpty() ? m_site.root() : site);
        return runCli(CliProgram, arguments, environment);
    }

    static QStringList lines(const QString &text) { return text.split(u'\n', Qt::SkipEmptyParts); }

private Q_SLOTS:
    void cleanup()
    {
        QFile::remove(SettingsStore::location(SettingsKey));
        m_site.clearResponses();
    }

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
        QCOMPARE(object.value(QStringLiteral("url")).toString(),
                 m_site.url(trackPagePath(catalogue()[3])));
    }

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
        const CliRun result =
            run(arguments, siteUp ? QString() : QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("belvox-cli: ")), qPrintable(result.err));
        QCOMPARE(result.out, QString());
    }

    void helpAndVersion()
    {
        const CliRun help = run({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("belvox-cli download QUERY --pick")));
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

    void downloadGoesToTheStoredFolder()
    {
        QTemporaryDir folder;
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder.path());
        const CliRun result = run({QStringLiteral("download"), QStringLiteral("mika hate"),
                                   QStringLiteral("--pick"), QStringLiteral("1")});
        QCOMPARE(result.status, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Mika__Hate.mp3")});
    }

    void stoppedDownloadsLeaveNothingBehind()
    {
        QTemporaryDir folder;
        m_site.setAudioPace(
            {.frames = 4000, .bytesPerTick = 4096, .tickDelay = std::chrono::milliseconds(20)});
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BELVOX_SITE"), m_site.root());
        process.setProcessEnvironment(environment);
        process.start(CliProgram,
                      {QStringLiteral("download"), QStringLiteral("love"), QStringLiteral("--pick"),
                       QStringLiteral("1,2"), QStringLiteral("--folder"), folder.path()});
        // Both transfers under way: their partial files exist.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
                                  qsizetype(2), 30000);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        m_site.setAudioPace({});
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(u"interrupted"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void failedDownloadLeavesNothingBehind()
    {
        QTemporaryDir folder;
        const SiteTrack track = catalogue()[3];
        m_site.setResponse(QStringLiteral("/mp3/%1/%2.mp3").arg(track.id).arg(trackFileName(track)),
                           SiteResponse::error(404));
        const CliRun result =
            run({QStringLiteral("download"), QStringLiteral("mika hate"), QStringLiteral("--pick"),
                 QStringLiteral("1"), QStringLiteral("--folder"), folder.path()});
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(QStringLiteral("1 of 1 downloads failed")),
                 qPrintable(result.err));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
