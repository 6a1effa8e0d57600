// The version token sent to the update endpoint, and the endpoint's reading of it.
#include "rules/settings/updateToken.h"
#include "testsite/updateEndpoint.h"

#include <QRegularExpression>
#include <QtTest>

class TestUpdateToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected values worked out apart from this code, byte by byte.
    void tokenForVersion_data()
    {
        // An empty version still gives a non-empty token, since the fixed prefix is encoded as
        // well.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("token");
        QTest::addRow("this release") << "2.1.1.138"
                                      << "mFQcVILLK2G1l98QYA";
        QTest::addRow("no version entry") << ""
                                          << "mFQcVA";
        QTest::addRow("two-digit parts") << "10.20.30.40"
                                         << "mFQcVIHVNH20l90Tdrny";
        // 57 bytes encode to exactly 76 characters: the break still follows.
        QTest::addRow("one full line")
            << QString(53, u'1')
            << "mFQcVIHUK361iN8Sabzzxh1Qp_oxBFuu5TgPQpnsI3ZNgNcqYbSL3hVov_LJHFOm_TAHWpHkOw5F\r\n";
        // Past 57 input bytes the token goes on after CR LF, and the last, shorter line has no
        // break after it.
        QTest::addRow("second line")
            << "2.1.1.138." + QString(50, u'9')
            << "mFQcVILLK2G1l98QYKP7zhVYr_I5DFOm7TAHSpHkK35FiN8iabyD1h1gt_rBFFuu9TgPUpnsMwZN\r\n"
               "kOcqcUSL3g";
        // é counts as the single byte it has in Latin-1.
        QTest::addRow("Latin-1 letter") << QString::fromUtf8("2.1é") << "mFQcVILLK6Y";
        // Only the low byte of a character counts: U+0131 scrambles like U+0031.
        QTest::addRow("high byte dropped")
            << QString::fromUtf16(u"2.\u0131.1.138") << "mFQcVILLK2G1l98QYA";
    }
    void tokenForVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, token);
        QCOMPARE(BuildUpdateToken(version), token);
    }

    // Base64Lines puts CR LF after every 76 characters, which is every full 57 input bytes; a last
    // partial line gets none. 54 bytes give one line of 72 characters, and 58 bytes give a full
    // line plus 4 characters.
    void base64BreaksEvery76Characters_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QList<int>>("lineLengths"); // -1 marks a CR LF
        QTest::addRow("empty") << 0 << QList<int>{};
        QTest::addRow("54 bytes, one short line") << 54 << QList<int>{72};
        QTest::addRow("57 bytes, one full line") << 57 << QList<int>{76, -1};
        QTest::addRow("58 bytes") << 58 << QList<int>{76, -1, 4};
        QTest::addRow("114 bytes, two full lines") << 114 << QList<int>{76, -1, 76, -1};
    }
    void base64BreaksEvery76Characters()
    {
        QFETCH(int, bytes);
        QFETCH(QList<int>, lineLengths);
        const QString text = Base64Lines(QByteArray(bytes, '\xfb'));
        QList<int> shape;
        // Splitting on CR LF rebuilds the line lengths, with -1 for each break between pieces; the
        // empty piece after a trailing CR LF adds only its -1.
        for (const QString &piece : text.split(QStringLiteral("\r\n"))) {
            if (!shape.isEmpty())
                shape << -1;
            if (!piece.isEmpty())
                shape << int(piece.size());
        }
        QCOMPARE(shape, lineLengths);
        // A line feed may appear only as part of CR LF.
        QVERIFY(!text.contains(u'\n') || text.contains(QStringLiteral("\r\n")));
    }

    // + becomes -, / becomes _, = padding is dropped, and CR LF is left where it is.
    void makeUrlSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::addRow("plus and slash") << "a+b/c+/"
                                        << "a-b_c-_";
        QTest::addRow("padding removed") << "QQ=="
                                         << "QQ";
        QTest::addRow("line break kept") << "ab+\r\ncd=="
                                         << "ab-\r\ncd";
    }
    void makeUrlSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(MakeUrlSafe(text), safe);
    }

    // Every version, long ones included, gives a token of the URL-safe
    // alphabet; the loop meets "+" and "/" before they are replaced.
    void tokenAlphabet()
    {
        static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]*$"));
        bool sawPlus = false;
        bool sawSlash = false;
        // The major number and the run of 7s vary both the digits and the length of the version,
        // so the intermediate Base64 meets both + and /. The checks after the loop prove the
        // URL-safe step had something to replace.
        for (int major = 0; major < 40; ++major) {
            for (int build = 0; build < 300; build += 7) {
                const QString version = QStringLiteral("%1.%2.%3.%4")
                                            .arg(major)
                                            .arg(build % 13)
                                            .arg(build)
                                            .arg(QString(major, u'7'));
                const QString plain = QStringLiteral("DEZ/") + version;
                const QString base64 = Base64Lines(SingleByteText(ScrambleToken(plain)));
                sawPlus = sawPlus || base64.contains(u'+');
                sawSlash = sawSlash || base64.contains(u'/');
                const QString token = BuildUpdateToken(version);
                // Line breaks are removed before matching, so only the token's characters are
                // checked against the alphabet.
                QVERIFY2(QString(token).remove(QStringLiteral("\r\n")).contains(urlSafe),
                         qPrintable(version));
            }
        }
        QVERIFY(sawPlus);
        QVERIFY(sawSlash);
    }

    // decodeUpdateToken must give back the prefix plus the original version for every row,
    // including one that uses each code point from 1 to 255, so no byte value is lost.
    void endpointReadsTokenBack_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addRow("this release") << "2.1.1.138";
        QTest::addRow("empty") << "";
        QTest::addRow("one full line") << QString(53, u'1');
        QTest::addRow("three lines") << QString(150, u'4');
        QTest::addRow("every Latin-1 code") << [] {
            QString all;
            for (char16_t c = 1; c < 256; ++c)
                all.append(QChar(c));
            return all;
        }();
    }
    void endpointReadsTokenBack()
    {
        QFETCH(QString, version);
        QCOMPARE(decodeUpdateToken(BuildUpdateToken(version)), QStringLiteral("DEZ/") + version);
    }
};

QTEST_GUILESS_MAIN(TestUpdateToken)
#include "test_update_token.moc"
