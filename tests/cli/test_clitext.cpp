// The rules belvox-cli prints by: text from the site made safe, lines cut to
// the terminal, names within a run kept apart, the command line read.
#include "cli/cliColumns.h"
#include "cli/cliOptions.h"
#include "cli/cliOutput.h"
#include "cli/cliProgressFrame.h"
#include "cli/cliRunNames.h"
#include "cli/cliSafeText.h"

#include <QtTest>

// Covers the rules the command line prints by: terminal-safe text, strict JSON, middle elision,
// progress frames sized to the terminal, numbering of repeated names within a run, and parsing of
// the arguments.
class TestCliText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs raw text with the text forTerminal must return. C0 controls and DEL become
    // their visible Control Pictures. C1 controls, bidi overrides and isolates, and unpaired
    // surrogates become U+FFFD.
    void terminalTextCannotSteer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("plain") << QStringLiteral("Love Me") << QStringLiteral("Love Me");
        QTest::addRow("title, clear, red")
            << QStringLiteral("a\x1b]0;pwned\x07\x1b[2J\x1b[31mb")
            << QStringLiteral("a\u241b]0;pwned\u2407\u241b[2J\u241b[31mb");
        QTest::addRow("line breaks")
            << QStringLiteral("a\r\nb\tc") << QStringLiteral("a\u240d\u240ab\u2409c");
        QTest::addRow("delete") << QStringLiteral("a\x7f") << QStringLiteral("a\u2421");
        QTest::addRow("C1 CSI") << QStringLiteral("a\u009b2Jb") << QStringLiteral("a\uFFFD2Jb");
        QTest::addRow("C1 ends") << QStringLiteral("\u0080\u009f")
                                 << QStringLiteral("\uFFFD\uFFFD");
        QTest::addRow("overrides") << QStringLiteral("\u202a\u202b\u202c\u202d\u202e")
                                   << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::addRow("isolates") << QStringLiteral("\u2066\u2067\u2068\u2069")
                                  << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // These characters sit just outside the replaced ranges and must survive unchanged, which
        // pins the edges of those ranges.
        QTest::addRow("kept neighbours") << QStringLiteral("\u00a0\u2029\u206a\u200f")
                                         << QStringLiteral("\u00a0\u2029\u206a\u200f");
        QTest::addRow("lone high surrogate")
            << QString(QChar(0xD800)) + u'x' << QStringLiteral("\uFFFDx");
        QTest::addRow("lone low surrogate")
            << u'x' + QString(QChar(0xDC00)) << QStringLiteral("x\uFFFD");
        QTest::addRow("pair kept") << QStringLiteral("\U0001F3B5") << QStringLiteral("\U0001F3B5");
        // A low surrogate followed by a high one is not a pair, so both halves are replaced.
        QTest::addRow("reversed pair")
            << QString(QChar(0xDC00)) + QChar(0xD800) << QStringLiteral("\uFFFD\uFFFD");
    }
    void terminalTextCannotSteer()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(CliSafeText::forTerminal(text), shown);
    }

    // A single line must show both kinds of replacement: the artist's ESC as a visible picture and
    // the title's override as U+FFFD.
    void listingLineIsSafe()
    {
        Tmp3 record;
        record.artist = QStringLiteral("\x1b[31mRed");
        record.title = QStringLiteral("T\u202eitle");
        QCOMPARE(CliOutput::listingLine(3, 12, record),
                 QStringLiteral(" 3  \u241b[31mRed --- T\uFFFDitle"));
    }

    void jsonKeepsTheTextAndStaysStrict()
    {
        Tmp3 record;
        record.artist = QStringLiteral("a\x1b]0;x\x07\u009b\u202e\x7f");
        record.title = u'b' + QString(QChar(0xD800)) + u'c';
        const QByteArray line = CliOutput::jsonLine(record, QStringLiteral("http://h/t"));
        // Nothing raw that a terminal obeys, and no escaped lone surrogate.
        for (const QChar c : QString::fromUtf8(line))
            QVERIFY2(!CliSafeText::steersTerminal(c.unicode()), line.constData());
        QVERIFY2(!line.toLower().contains("\\ud800"), line.constData());
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The artist reads back exactly even though the line holds no raw steering characters, so
        // jsonLine escapes these characters rather than replacing them.
        QCOMPARE(object.value(QStringLiteral("artist")).toString(), record.artist);
        QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("b\uFFFDc"));
    }

    // The cut comes out of the middle around a one-column ellipsis. At 9 columns, "abcdefgh.mp3"
    // keeps 4 characters before the ellipsis and 4 after it. At 8 columns, the 7 spare columns
    // split into 4 before and 3 after, so the front gets the odd column. One column leaves only
    // the ellipsis, and zero leaves nothing.
    void middleElision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("shown");
        QTest::addRow("fits") << "abc.mp3" << 7 << "abc.mp3";
        QTest::addRow("cut") << "abcdefgh.mp3" << 9 << "abcd….mp3";
        QTest::addRow("odd room") << "abcdefgh.mp3" << 8 << "abcd…mp3";
        QTest::addRow("one column") << "abcdef" << 1 << "…";
        QTest::addRow("none") << "abcdef" << 0 << "";
    }
    void middleElision()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, shown);
        const QString elided = CliColumns::elideMiddle(text, columns);
        // Measured in terminal columns, the result must fit before it is compared with the
        // expected text.
        QVERIFY(CliColumns::width(elided) <= columns);
        QCOMPARE(elided, shown);
    }

    // Terminal sizes run from roomy down to 2 by 2. Ten and fifteen jobs press on the rows, and 20
    // or 2 columns press on the width.
    void frameFitsTheTerminal_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addRow("3 at 60 columns") << 3 << 60 << 24;
        QTest::addRow("15 on 10 rows") << 15 << 80 << 10;
        QTest::addRow("10 at 80x24") << 10 << 80 << 24;
        QTest::addRow("narrow") << 4 << 20 << 24;
        QTest::addRow("tiny") << 4 << 2 << 2;
    }
    void frameFitsTheTerminal()
    {
        QFETCH(int, jobs);
        QFETCH(int, columns);
        QFETCH(int, rows);
        std::vector<CliJobView> views;
        for (int i = 0; i < jobs; ++i) {
            CliJobView view;
            view.row = i + 1;
            view.name =
                QStringLiteral("A very long artist name__And an even longer title %1.mp3").arg(i);
            view.status = QStringLiteral("42% · 1.2 MB/s · 3 s left");
            view.percent = 42;
            // Every third job runs and the rest wait, so the frame mixes two phases.
            view.phase = i % 3 == 0 ? CliJobView::Phase::Running : CliJobView::Phase::Waiting;
            views.push_back(view);
        }
        const QStringList lines = CliProgressFrame::terminalLines(views, {columns, rows});
        // The frame keeps one row and one column spare, but never drops below one. So 24 rows
        // allow 23 lines, and the 2 by 2 case allows a single line one column wide.
        QVERIFY(lines.size() <= std::max(rows - 1, 1));
        for (const QString &line : lines)
            QVERIFY2(CliColumns::width(line) <= std::max(columns - 1, 1), qPrintable(line));
    }

    // Names of 14, 44 and 74 characters sit at rows 1, 51 and 101. Even so, every bar must start
    // in one column and each status must end its line, so the name and row columns take up the
    // differences in length.
    void barsStandInLine()
    {
        const QString statuses[] = {QStringLiteral("42% · 1.2 MB/s · 3 s left"),
                                    QStringLiteral("100% · saved"), QStringLiteral("waiting")};
        std::vector<CliJobView> views;
        for (int i = 0; i < 3; ++i) {
            CliJobView view;
            view.row = i * 50 + 1;
            view.name = QString(10 + i * 30, u'n') + QStringLiteral(".mp3");
            view.status = statuses[i];
            views.push_back(view);
        }
        for (const int columns : {80, 120}) {
            const QStringList lines = CliProgressFrame::terminalLines(views, {columns, 24});
            // The first line's bar sets the column the other lines must match, at both 80 and 120
            // columns. The check that it is greater than 0 means something always comes before the
            // bar.
            const qsizetype bar = lines[0].indexOf(u'[');
            QVERIFY(bar > 0);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(lines[i].indexOf(u'['), bar);
                QVERIFY2(lines[i].endsWith(statuses[i]), qPrintable(lines[i]));
            }
        }
    }

    // With 5 rows there is room for 4 lines. The running jobs n3 and n6 come first, then n1, and
    // the last line counts one job in each of the done, waiting, failed and interrupted phases.
    void frameShowsRunningFirstWhenShort()
    {
        std::vector<CliJobView> views(6);
        const CliJobView::Phase phases[] = {
            CliJobView::Phase::Saved,  CliJobView::Phase::Waiting,     CliJobView::Phase::Running,
            CliJobView::Phase::Failed, CliJobView::Phase::Interrupted, CliJobView::Phase::Running};
        for (int i = 0; i < 6; ++i) {
            views[i].row = i + 1;
            views[i].name = QStringLiteral("n%1.mp3").arg(i + 1);
            views[i].phase = phases[i];
        }
        const QStringList lines = CliProgressFrame::terminalLines(views, {80, 5});
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].contains(u"n3.mp3"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(u"n6.mp3"), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(u"n1.mp3"), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("1 done, 1 waiting, 1 failed, 1 interrupted"));
        // All fit: in the order picked.
        const QStringList all = CliProgressFrame::terminalLines(views, {80, 24});
        // Six job lines in row order, plus one line more.
        QCOMPARE(all.size(), 7);
        for (int i = 0; i < 6; ++i)
            QVERIFY2(all[i].contains(QStringLiteral("n%1.mp3").arg(i + 1)), qPrintable(all[i]));
    }

    // A repeated claim of a name gets the next number, and the match ignores case: "a__t.MP3"
    // becomes "a__t (3).MP3" with its own spelling kept. A name already given out, such as "A__T
    // (2).mp3", collides in turn and gets " (2)" added after the existing suffix. A different name
    // starts its own count.
    void laterPicksOfOneNameAreNumbered()
    {
        CliRunNames names;
        QCOMPARE(names.claim(QStringLiteral("A__T.mp3")), QStringLiteral("A__T.mp3"));
        QCOMPARE(names.claim(QStringLiteral("A__T.mp3")), QStringLiteral("A__T (2).mp3"));
        QCOMPARE(names.claim(QStringLiteral("a__t.MP3")), QStringLiteral("a__t (3).MP3"));
        QCOMPARE(names.claim(QStringLiteral("A__T (2).mp3")), QStringLiteral("A__T (2) (2).mp3"));
        QCOMPARE(names.claim(QStringLiteral("B__T.mp3")), QStringLiteral("B__T.mp3"));
        // 125 copies of é take 250 bytes in UTF-8, so with ".mp3" the name is 254 bytes. Adding "
        // (2)" would reach 258, so claim has to shorten the stem to stay within 255 bytes.
        const QString longest = QString(251, u'é').left(125) + QStringLiteral(".mp3");
        QCOMPARE(names.claim(longest), longest);
        const QString second = names.claim(longest);
        QVERIFY(second.endsWith(QStringLiteral(" (2).mp3")));
        QVERIFY(second.toUtf8().size() <= 255);
    }

    // A row either names text that the usage error must contain, or gives the expected jobs and
    // pick count. The rows show jobs defaulting to 4 and accepting 1 to 32. A pick of 1001 is
    // still accepted, repeated picks count once, --jobs and --json each belong to only one
    // command, and a bare flag takes no value.
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("picks");
        QTest::addRow("default jobs")
            << QStringList{"download", "q", "--pick", "1,2"} << "" << 4 << 2;
        QTest::addRow("jobs") << QStringList{"download", "q", "--pick", "1", "--jobs", "32"} << ""
                              << 32 << 1;
        QTest::addRow("jobs=") << QStringList{"download", "q", "--jobs=1", "--pick=3"} << "" << 1
                               << 1;
        QTest::addRow("jobs zero")
            << QStringList{"download", "q", "--pick", "1", "--jobs", "0"} << "--jobs" << 0 << 0;
        QTest::addRow("jobs too many")
            << QStringList{"download", "q", "--pick", "1", "--jobs", "33"} << "--jobs" << 0 << 0;
        QTest::addRow("jobs missing")
            << QStringList{"download", "q", "--pick", "1", "--jobs"} << "--jobs" << 0 << 0;
        QTest::addRow("jobs on search")
            << QStringList{"search", "q", "--jobs", "2"} << "unknown option" << 0 << 0;
        QTest::addRow("row past 1000")
            << QStringList{"download", "q", "--pick", "1001"} << "" << 4 << 1;
        QTest::addRow("repeats once")
            << QStringList{"download", "q", "--pick", "2,2,3"} << "" << 4 << 2;
        QTest::addRow("pick empty")
            << QStringList{"download", "q", "--pick", ""} << "--pick" << 0 << 0;
        QTest::addRow("pick missing")
            << QStringList{"download", "q", "--pick"} << "--pick" << 0 << 0;
        QTest::addRow("json on download")
            << QStringList{"download", "q", "--pick", "1", "--json"} << "unknown option" << 0 << 0;
        QTest::addRow("flag with value")
            << QStringList{"search", "q", "--json=1"} << "unknown option" << 0 << 0;
        QTest::addRow("two queries") << QStringList{"search", "a", "b"} << "one query" << 0 << 0;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(int, jobs);
        QFETCH(int, picks);
        // The parse yields either options or a usage error. get_if returns null for the other
        // alternative, and QVERIFY stops the test before that null pointer would be used.
        const auto parsed = ParseCliArguments(arguments);
        if (!error.isEmpty()) {
            const auto *usage = std::get_if<CliUsageError>(&parsed);
            QVERIFY(usage);
            QVERIFY2(usage->message.contains(error), qPrintable(usage->message));
            return;
        }
        const auto *options = std::get_if<CliOptions>(&parsed);
        QVERIFY(options);
        QCOMPARE(options->jobs, jobs);
        QCOMPARE(static_cast<int>(options->picks.size()), picks);
    }
};

QTEST_GUILESS_MAIN(TestCliText)
#include "test_clitext.moc"
