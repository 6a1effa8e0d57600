// "belvox-cli make" run as a user runs it: what it prints, its exit status,
// and that a failure leaves nothing in the folder.
#include "tests/support/cliRun.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Path of the belvox-cli binary that every run launches, fixed when the test is compiled.
const QString CliProgram = QStringLiteral(BELVOX_CLI_PROGRAM);

CliRun run(const QStringList &arguments)
{
    return runCli(CliProgram, arguments);
}

// Lists every entry in the folder, hidden ones included but not . and .., so a test can show that
// a run left exactly one file or none.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestCliMake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The tagged MP3 that initTestCase writes into m_dir; most runs read it.
    QString m_track;

private Q_SLOTS:
    // Builds the inputs once. 200 buffers of 4410 samples at 44100 Hz give 882000 frames, twenty
    // seconds of tone tagged title Song and artist Band. Beside it go a text file named .mp3 and
    // an empty .wav, which make has to refuse.
    void initTestCase()
    {
        // Twenty seconds of a tone, tagged, made by GStreamer's own tool.
        m_track = m_dir.filePath("track.mp3");
        QProcess maker;
        maker.start(QStringLiteral("gst-launch-1.0"),
                    QStringList{"-q", "audiotestsrc", "num-buffers=200", "samplesperbuffer=4410",
                                "volume=0.3", "!", "audio/x-raw,rate=44100,channels=2", "!",
                                "audioconvert", "!", "taginject", "tags=title=Song,artist=Band",
                                "!", "lamemp3enc", "!", "id3v2mux", "!", "filesink",
                                "location=" + m_track});
        // The encoder gets up to 60 s. A timeout or a nonzero exit fails initTestCase, and with it
        // every row, since they all need the track.
        QVERIFY(maker.waitForFinished(60000));
        QCOMPARE(maker.exitCode(), 0);
        QFile text(m_dir.filePath("notes.mp3"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("these are words, not sound\n");
        text.close();
        QFile empty(m_dir.filePath("empty.wav"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
    }

    // Rows cover makes that succeed, option errors that must end with status 64, and unusable or
    // missing input that must end with status 2. The written column stays empty for every failing
    // row.
    void exitStatuses_data()
    {
        QTest::addColumn<QString>("input"); // a name in the test's folder
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("written"); // the file's name, when 0

        QTest::addRow("defaults") << "track.mp3" << QStringList{} << 0
                                  << "Band__Song (ringtone).mp3";
        QTest::addRow("m4r from half a second in")
            << "track.mp3" << QStringList{"--format", "m4r", "--start", "0:00.5", "--length", "19"}
            << 0 << "Band__Song (ringtone).m4r";
        QTest::addRow("no fades, no levelling")
            << "track.mp3" << QStringList{"--fade-in=0", "--fade-out=0", "--no-level"} << 0
            << "Band__Song (ringtone).mp3";
        QTest::addRow("end before start")
            << "track.mp3" << QStringList{"--start", "10", "--end", "5"} << 64 << "";
        // The track lasts twenty seconds, so a start at one minute lies past its end.
        QTest::addRow("start past the end")
            << "track.mp3" << QStringList{"--start", "1:00"} << 64 << "";
        QTest::addRow("m4r over 40 s")
            << "track.mp3" << QStringList{"--format", "m4r", "--length", "40.5"} << 64 << "";
        // A 1.5 s fade-in is more than half of a 2 s selection.
        QTest::addRow("fade over half the selection")
            << "track.mp3" << QStringList{"--length", "2", "--fade-in", "1.5"} << 64 << "";
        QTest::addRow("time that is no time")
            << "track.mp3" << QStringList{"--start", "soon"} << 64 << "";
        QTest::addRow("end and length")
            << "track.mp3" << QStringList{"--end", "5", "--length", "3"} << 64 << "";
        QTest::addRow("unknown format")
            << "track.mp3" << QStringList{"--format", "ogg"} << 64 << "";
        QTest::addRow("not audio") << "notes.mp3" << QStringList{} << 2 << "";
        QTest::addRow("empty file") << "empty.wav" << QStringList{} << 2 << "";
        QTest::addRow("missing file") << "nothing.mp3" << QStringList{} << 2 << "";
    }
    void exitStatuses()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, written);
        // Each row gets its own fresh folder, so the entry checks see only the output of this run.
        QTemporaryDir folder;
        const CliRun result =
            run(QStringList{"make", m_dir.filePath(input), "--folder", folder.path()} + options);
        // If the status does not match, the program's stderr is printed to show why.
        QVERIFY2(result.status == status, qPrintable(result.err));
        if (status == 0) {
            // On success, stdout carries only the written path and a newline, and the folder holds
            // just that file. A size over 10000 bytes shows that audio was actually encoded.
            QCOMPARE(result.out, folder.filePath(written) + u'\n');
            QCOMPARE(entries(folder.path()), QStringList{written});
            QVERIFY(QFileInfo(folder.filePath(written)).size() > 10000);
        } else {
            // On failure, stdout stays empty and stderr opens with the program's prefix or a usage
            // text. The folder must also stay empty, so no partial file is left behind.
            QCOMPARE(result.out, QString());
            QVERIFY(result.err.startsWith("belvox-cli: ") || result.err.startsWith("Usage:"));
            QVERIFY(entries(folder.path()).isEmpty());
        }
    }

    // --output gives the exact path, which takes the place of both the folder and the name built
    // from the tags.
    void outputNamesTheFile()
    {
        QTemporaryDir folder;
        const QString output = folder.filePath("ring.m4r");
        const CliRun result = run({"make", m_track, "--format=m4r", "--output", output});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, output + u'\n');
        QCOMPARE(entries(folder.path()), QStringList{"ring.m4r"});
    }

    // The path given as --folder is a plain file, so nothing can be written inside it. That counts
    // as a file failure with status 2, and the blocker stays the only entry in its folder.
    void anUnwritableFolderIsAFileFailure()
    {
        QTemporaryDir folder;
        QFile blocker(folder.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const CliRun result = run({"make", m_track, "--folder", blocker.fileName()});
        QCOMPARE(result.status, 2);
        QCOMPARE(entries(folder.path()), QStringList{"file"});
    }
};

QTEST_GUILESS_MAIN(TestCliMake)
#include "test_climake.moc"
