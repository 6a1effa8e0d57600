// Names of downloaded files: the characters dropped, the cuts, the extension.
#include "rules/tracks/downloadFileName.h"

#include <QDir>
#include <QtTest>

namespace {

// Joins times copies of piece; zero or fewer gives an empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A character outside the basic plane: one character, two code units, four bytes.
const QString Clef = QString::fromUcs4(U"\U0001D11E");

} // namespace

class TestFileName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected names follow the form artist + "__" + title + extension, after the removed
    // characters are dropped.
    void composedNames_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("expected");

        // Contains no "iphone", so the extension stays .mp3.
        const QString mp3Url = QStringLiteral("http://127.0.0.1/mp3/1/a.mp3");
        QTest::addRow("slash colon question mark")
            << "Red/Blue"
            << "Up: Down?" << mp3Url << "RedBlue__Up Down.mp3";
        QTest::addRow("hyphen dropped") << "Sky-High"
                                        << "Song" << mp3Url << "SkyHigh__Song.mp3";
        // Newline, CR, quote, star, hyphen, slash, colon, angle brackets, question mark, backslash
        // and pipe each go, and the letters between them stay in order.
        QTest::addRow("every dropped character")
            << QStringLiteral("a\nb\rc\"d*e-f/g:h") << QStringLiteral("i<j>k?l\\m|n") << mp3Url
            << "abcdefgh__ijklmn.mp3";
        QTest::addRow("NUL dropped")
            << QString(QStringLiteral("a") + QChar(u'\0') + u'b') << "t" << mp3Url << "ab__t.mp3";
        // An escape sequence in a name would drive the terminal that lists the folder.
        QTest::addRow("escape sequence")
            << QStringLiteral("a\x1b]0;owned\x07"
                              "b")
            << QStringLiteral("\x1b[2Jt") << mp3Url << "a]0;ownedb__[2Jt.mp3";
        // Only the control characters go; the letters around them stay.
        QTest::addRow("tab, DEL and other C0 controls")
            << QStringLiteral("a\tb\x01"
                              "c\x7f")
            << QStringLiteral("\x1ft\x0b") << mp3Url << "abc__t.mp3";
        // U+009B, U+0085 and U+0080 are C1 controls and are removed like the C0 ones.
        QTest::addRow("C1 controls") << QStringLiteral("a\u009b1m")
                                     << QStringLiteral("\u0085t\u0080") << mp3Url << "a1m__t.mp3";
        // Only controls are taken from the Latin-1 range, so the no-break space and ÿ stay.
        QTest::addRow("no-break space and Latin-1 letters kept")
            << QStringLiteral("a\u00a0b") << QStringLiteral("\u00fft") << mp3Url
            << QStringLiteral("a\u00a0b__\u00fft.mp3");
        QTest::addRow("Cyrillic and accented letters kept")
            << QStringLiteral("Алёна Светлова") << QStringLiteral("Café") << mp3Url
            << QStringLiteral("Алёна Светлова__Café.mp3");
        // An empty artist still leaves the separator in front of the title.
        QTest::addRow("empty artist") << ""
                                      << "Title" << mp3Url << "__Title.mp3";
        // The .m4r extension is chosen by a lowercase "iphone" anywhere in the resolved address,
        // even in its host.
        QTest::addRow("iphone in an mp3 choice") << "A"
                                                 << "B"
                                                 << "http://iphone.example/mp3/1/a.mp3"
                                                 << "A__B.m4r";
        // The match is case-sensitive, so "IPHONE" falls back to .mp3 even though the address ends
        // in .m4r.
        QTest::addRow("iPhone in capitals is no iphone") << "A"
                                                         << "B"
                                                         << "http://host/IPHONE/1/a.m4r"
                                                         << "A__B.mp3";
        QTest::addRow("nothing resolved") << "A"
                                          << "B"
                                          << ""
                                          << "A__B.mp3";
        // 149 + 2 + 149 = 300 units. At 220 units the 149 "a"s and "__" use 151, which leaves 69
        // "b"s.
        QTest::addRow("300 characters cut to 220")
            << QString(149, u'a') << QString(149, u'b') << mp3Url
            << QString(149, u'a') + "__" + QString(69, u'b') + ".mp3";
        // 220 Cyrillic letters are 440 bytes: cut to 125 letters (250 bytes) + ".mp3".
        QTest::addRow("byte limit with Cyrillic")
            << QString(150, QChar(0x0416)) << QString(150, QChar(0x0416)) << mp3Url
            << QString(125, QChar(0x0416)) + ".mp3";
        // Unit 220 is the first half of a pair: the whole pair goes.
        QTest::addRow("surrogate pair at the 220 cut")
            << QString(217, u'a') << QString(Clef + Clef) << mp3Url
            << QString(217, u'a') + "__" + ".mp3";
        // 34 clefs survive the 220 cut; bytes 152 + 4k within 251 leave k = 24.
        QTest::addRow("surrogate pairs at the byte cut")
            << QString(150, u'a') << repeated(Clef, 40) << mp3Url
            << QString(150, u'a') + "__" + repeated(Clef, 24) + ".mp3";
    }
    // Besides the exact name, every row must stay within 255 UTF-8 bytes and must not end on half
    // of a surrogate pair.
    void composedNames()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, resolved);
        QFETCH(QString, expected);
        const QString name = DownloadFileName::compose(artist, title, resolved);
        QCOMPARE(name, expected);
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(!name.isEmpty() && !name.back().isHighSurrogate());
    }

    // Every code below U+0100: the controls and ten others go, the rest stays;
    // above that nothing goes.
    void removalSet()
    {
        // char16_t holds 0x100, so the loop ends there after testing every code below it.
        for (char16_t c = 0; c < 0x100; ++c) {
            // C0 controls, DEL and the C1 range.
            const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
            const bool listed = QStringLiteral("\"*-/:<>?\\|").contains(QChar(c));
            QVERIFY2(DownloadFileName::isRemoved(c) == (control || listed),
                     qPrintable(QString::number(c, 16)));
        }
        // The line separator and the byte-order mark stand for everything above U+00FF: neither is
        // removed.
        QVERIFY(!DownloadFileName::isRemoved(0x2028));
        QVERIFY(!DownloadFileName::isRemoved(0xfeff));
    }

    // Each row has a different number of UTF-8 bytes per character: one, two, four per pair, and
    // three.
    void nameFitsTheFileSystem_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addRow("Latin") << QString(300, u'x');
        QTest::addRow("Cyrillic") << QString(300, QChar(0x0436));
        QTest::addRow("outside the basic plane") << repeated(Clef, 150);
        QTest::addRow("CJK") << QString(300, QChar(0x6F22));
    }
    void nameFitsTheFileSystem()
    {
        QFETCH(QString, artist);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Artist and title are the same 300 units; the empty resolved address gives .mp3.
        const QString name = DownloadFileName::compose(artist, artist, QString());
        QFile file(DownloadFileName::target(folder.path(), name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        // The folder must list exactly this name, so the file system accepted the name unchanged.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
    }

    // forPlaying joins folder, "/" and name, then replaces "//" with "/" in one pass from left to
    // right. "/home/u/" becomes "/home/u//a.mp3" and then "/home/u/a.mp3".
    void playNameCollapsesDoubledSeparators_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << "/home/u/Music"
                               << "/home/u/Music/a.mp3";
        QTest::addRow("folder at the root") << "/"
                                            << "/a.mp3";
        QTest::addRow("folder ending in a separator") << "/home/u/"
                                                      << "/home/u/a.mp3";
        // "///" turns into "//" in that single pass, because the replaced pairs do not overlap.
        QTest::addRow("one pass, left to right") << "/x///y"
                                                 << "/x//y/a.mp3";
    }
    void playNameCollapsesDoubledSeparators()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(DownloadFileName::forPlaying(folder, QStringLiteral("a.mp3")), expected);
    }

    void workerNameKeepsTheFolderTextAsItIs()
    {
        // Unlike forPlaying, target leaves a doubled separator in place.
        QCOMPARE(DownloadFileName::target(QStringLiteral("/tmp/"), QStringLiteral("a.mp3")),
                 QStringLiteral("/tmp//a.mp3"));
    }
};

QTEST_GUILESS_MAIN(TestFileName)
#include "test_filename.moc"
