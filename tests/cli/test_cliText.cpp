// The rules belvox-cli prints by: text from the site made safe.
#include "cli/cliOutput.h"
#include "cli/cliSafeText.h"

#include <QtTest>

// Checks that text taken from the site reaches the terminal without any character a terminal could
// act on, while JSON output keeps that text unchanged.
class TestCliText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs raw text with the text forTerminal must return. C0 controls and DEL turn into
    // their visible Control Pictures, so ESC shows as U+241B and BEL as U+2407. C1 controls, bidi
    // overrides, isolates and unpaired surrogates turn into U+FFFD.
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
        // These characters sit just outside the replaced ranges and must pass through unchanged,
        // which pins the edges of those ranges.
        QTest::addRow("kept neighbours") << QStringLiteral("\u00a0\u2029\u206a\u200f")
                                         << QStringLiteral("\u00a0\u2029\u206a\u200f");
        QTest::addRow("lone high surrogate")
            << QString(QChar(0xD800)) + u'x' << QStringLiteral("\uFFFDx");
        QTest::addRow("lone low surrogate")
            << u'x' + QString(QChar(0xDC00)) << QStringLiteral("x\uFFFD");
        QTest::addRow("pair kept") << QStringLiteral("\U0001F3B5") << QStringLiteral("\U0001F3B5");
        // A low surrogate followed by a high one is not a pair, so each half is replaced on its
        // own.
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
        // The artist parses back exactly, even though the loop above found no raw steering
        // characters in the line, so jsonLine must escape these characters rather than drop or
        // replace them.
        QCOMPARE(object.value(QStringLiteral("artist")).toString(), record.artist);
        QCOMPARE(object.value(QStringLiteral("title")).toString(), QStringLiteral("b\uFFFDc"));
    }
};

QTEST_GUILESS_MAIN(TestCliText)
#include "test_cliText.moc"
