/*
 * Table-driven Qt tests pin down the site-search rules: the 1-based text helpers, the query
 * encoder, the result-page parser and the check that a tail joined onto a root keeps the root's
 * host. Each slot named X_data adds named columns and rows, and QtTest runs slot X once per row; X
 * fetches the columns with QFETCH and compares its result with the expected column. The parser
 * cases build HTML with the row helper. The parser tests also check that record numbering carries
 * on when one list is filled by several calls.
 */
#include "rules/site/queryEncoding.h"
#include "rules/site/resultPageParser.h"
#include "rules/site/textRules.h"
#include "rules/site/urlJoin.h"

#include <QtTest>

namespace {

// Builds one result-table row: a number cell, then a cell with the link and title, with a line
// break after the closing anchor. An artist span follows only when artist is non-null, so the
// default {} or QString() leaves the span out, while an empty but non-null string would still emit
// an empty span.
QString row(const QString &link, const QString &title, const QString &artist = {})
{
    QString html = QStringLiteral("<tr><td class=\"number\">1</td><td><a href=\"") + link +
                   QStringLiteral("\">") + title + QStringLiteral("</a>\n");
    if (!artist.isNull())
        html += QStringLiteral("<span class=\"artist\">") + artist + QStringLiteral("</span>");
    return html + QStringLiteral("</td></tr>\n");
}

} // namespace

// Test object started by QTEST_GUILESS_MAIN, so no GUI application is created; each private slot
// is one test function.
class TestSearchRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three operations share these columns. For find, a is the 1-based start and b is unused;
    // for copy, a is the 1-based start and b the length; for trim, both are ignored. The expected
    // value is always text, so find's position is compared as a decimal string.
    void textRules_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("expected");
        // Searching "abc" in "abcabc" from position 1 hits at 1, and from 2 the next match is at
        // 4. A start of 0, or a start of 5 with only "bc" left, both give 0, which means not
        // found.
        QTest::addRow("find first") << "find"
                                    << "abcabc" << 1 << 0 << "1";
        QTest::addRow("find from 2") << "find"
                                     << "abcabc" << 2 << 0 << "4";
        QTest::addRow("find from 0") << "find"
                                     << "abcabc" << 0 << 0 << "0";
        QTest::addRow("find past end") << "find"
                                       << "abcabc" << 5 << 0 << "0";
        // A start before 1 is clamped without shortening the length: start -3 with length 2 still
        // gives "ab". Start 5 with length 10 stops at the end of the text and gives "ef".
        QTest::addRow("copy clamps start") << "copy"
                                           << "abcdef" << -3 << 2 << "ab";
        QTest::addRow("copy clamps length") << "copy"
                                            << "abcdef" << 5 << 10 << "ef";
        // A start past the last character (7 in a six-character string) or a negative length gives
        // an empty string rather than failing.
        QTest::addRow("copy beyond end") << "copy"
                                         << "abcdef" << 7 << 1 << "";
        QTest::addRow("copy negative length") << "copy"
                                              << "abcdef" << 2 << -1 << "";
        // Tabs, U+0001 and CR LF are stripped from both ends while the inner blank stays; the next
        // row shows that no-break spaces at the edges are kept.
        QTest::addRow("trim controls")
            << "trim" << QStringLiteral("\t\x01 a b \r\n") << 0 << 0 << "a b";
        QTest::addRow("trim keeps nbsp") << "trim" << QStringLiteral("\u00A0a\u00A0") << 0 << 0
                                         << QStringLiteral("\u00A0a\u00A0");
    }
    void textRules()
    {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QString, expected);
        QString got;
        // op picks the helper, and any op other than find or copy falls through to trimmed. find
        // always searches for the fixed needle "abc".
        if (op == u"find")
            got = QString::number(TextRules::find(u"abc", text, a));
        else if (op == u"copy")
            got = TextRules::copy(text, a, b);
        else
            got = TextRules::trimmed(text);
        QCOMPARE(got, expected);
    }

    // wire is the exact text EncodeQuery must return. Blanks become +, non-ASCII characters become
    // percent-encoded UTF-8 bytes, and a literal %, & or + is escaped so it stays part of the
    // query text.
    void encoding_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("wire");
        QTest::addRow("spaces") << "rain song"
                                << "rain+song";
        // é is the two UTF-8 bytes C3 A9, hence %C3%A9.
        QTest::addRow("utf-8") << QString::fromUtf8("café") << "caf%C3%A9";
        QTest::addRow("percent") << "50% off"
                                 << "50%25+off";
        // The slash passes through as is, and the next row keeps & inside the query as %26 rather
        // than letting it start a new parameter.
        QTest::addRow("slash kept") << "AC/DC"
                                    << "AC/DC";
        QTest::addRow("ampersand stays inside") << "rock & roll"
                                                << "rock+%26+roll";
        QTest::addRow("typed plus stays a plus") << "C++ song"
                                                 << "C%2B%2B+song";
        // Every character of this set is escaped, while the next row's =, ?, ', ;, :, ! and ~ pass
        // through untouched.
        QTest::addRow("unsafe set") << "*<>#\"{}|\\^[]`"
                                    << "%2A%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60";
        QTest::addRow("kept punctuation") << "=?';:!~"
                                          << "=?';:!~";
        // The two neighbouring code points are treated differently: U+0080 is expected back
        // unchanged, while U+0081 is written as its UTF-8 bytes C2 81.
        QTest::addRow("U+0080 unchanged") << QStringLiteral("\u0080") << QStringLiteral("\u0080");
        QTest::addRow("U+0081 encoded") << QStringLiteral("\u0081") << "%C2%81";
        QTest::addRow("control") << QStringLiteral("a\tb") << "a%09b";
        QTest::addRow("cyrillic") << QString::fromUtf8("Ля") << "%D0%9B%D1%8F";
        // A character outside the BMP, held in QString as a surrogate pair, must come out as its
        // four UTF-8 bytes, not as two separately encoded halves.
        QTest::addRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x8E\xB5") << "%F0%9F%8E%B5";
    }
    void encoding()
    {
        QFETCH(QString, query);
        QFETCH(QString, wire);
        QCOMPARE(EncodeQuery(query), wire);
    }

    // records holds one url|title|artist string per expected result, in page order; an empty
    // artist shows as a trailing bar.
    void parser_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("records"); // url|title|artist per record
        // A fragment without the surrounding tr markup still parses. The href value becomes the
        // url, and the blanks around the link text are trimmed from the title.
        QTest::addRow("worked example")
            << QStringLiteral("<td class=\"number\">7</td><td><a href=\"/ringtone/rain-song-42\"> "
                              "Rain Song </a>\n<span class=\"artist\">Example Band</span>")
            << QStringList{"/ringtone/rain-song-42|Rain Song|Example Band"};
        // A row without an artist span takes the artist of the next span further down the page, so
        // the first three rows all get "Other Band". The last row has no span after it, so its
        // artist is empty.
        QTest::addRow("artist borrowed from a later row")
            << row("/a", "One", QString()) + row("/b", "Two", QString()) +
                   row("/c", "Three", "Other Band") + row("/d", "Four", QString())
            << QStringList{"/a|One|Other Band", "/b|Two|Other Band", "/c|Three|Other Band",
                           "/d|Four|"};
        // A quote inside the href ends the url early: the url is /x, and the rest of the anchor
        // tag, from class= up to the link text, ends up in the title.
        QTest::addRow("extra link attributes go to the title")
            << row("/x\" class=\"t", "Song", "Band") << QStringList{"/x|class=\"t\">Song|Band"};
        // Url, title and artist are each trimmed of blanks, tabs, CR and LF at both ends only; the
        // double blanks inside "Long  Song" and "The   Band" survive.
        QTest::addRow("trimming inner blanks kept")
            << row(" \t/y \n", "\r\n  Long  Song\t", "  The   Band ")
            << QStringList{"/y|Long  Song|The   Band"};
        // A page with no rows adds nothing and returns 0.
        QTest::addRow("no rows") << QStringLiteral("<html>nothing</html>") << QStringList{};
        // With no href opener before the quote, the expected url starts at the page's 9th
        // character, giving "89", and the title is "bc". This row pins that behaviour.
        QTest::addRow("missing link opener takes from position 9")
            << QStringLiteral("0123456789\"abc</a><td class=\"number\">") << QStringList{"89|bc|"};
        // Cyrillic url, title and artist must pass through with no percent-encoding or other
        // change.
        QTest::addRow("cyrillic") << row(QString::fromUtf8("/ringtone/ля-1"),
                                         QString::fromUtf8("Песня"), QString::fromUtf8("Группа"))
                                  << QStringList{QString::fromUtf8("/ringtone/ля-1|Песня|Группа")};
    }
    // Besides the three text fields, every record must have aid numbered from 1, owner_id 0 and
    // the engine constant. It must also have no thread handle and empty filename, path and
    // duration. Because the list starts empty, the return value must equal both the record count
    // and the list size.
    void parser()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, records);
        TResultList list;
        QCOMPARE(ParseResultPage(page, list), records.size());
        QCOMPARE(list.size(), size_t(records.size()));
        for (int i = 0; i < records.size(); ++i) {
            const Tmp3 &r = list[size_t(i)];
            QCOMPARE(r.url + u'|' + r.title + u'|' + r.artist, records[i]);
            QCOMPARE(r.aid, i + 1);
            QCOMPARE(r.owner_id, 0);
            QCOMPARE(r.engine, EngineAudiko);
            QVERIFY(!r.hThread);
            QVERIFY(r.filename.isEmpty() && r.path.isEmpty() && r.duration.isEmpty());
        }
    }

    // The return value is the total number of records in the list after the call, not the number
    // just added. It is 2 after the first page, 3 after a one-row page appended to it, and still 3
    // after an empty page. aid keeps counting too, so the third record gets 3.
    void parserCountsAcrossPages()
    {
        TResultList list;
        QCOMPARE(ParseResultPage(row("/a", "A", "X") + row("/b", "B", "Y"), list), 2);
        QCOMPARE(ParseResultPage(row("/c", "C", "Z"), list), 3);
        QCOMPARE(list.back().aid, 3);
        QCOMPARE(ParseResultPage(QString(), list), 3);
    }

    // kept says whether joinOnRoot must return exactly root + tail or an empty string. Accepted
    // tails begin with a path, a query, a fragment or nothing, so the host stays the root's.
    // Rejected tails could extend or change the authority part, and a root that already carries
    // user info is rejected as well.
    void joinStaysOnTheRoot_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("kept"); // the joined text, else nothing
        const QString site = QStringLiteral("http://audiko.net");
        const QString local = QStringLiteral("http://127.0.0.1:8080");
        QTest::addRow("track link") << site << "/ringtone/rain-song-42" << true;
        QTest::addRow("data path with a query") << local << "/list?term=rain&page=3" << true;
        QTest::addRow("nothing") << site << "" << true;
        QTest::addRow("query only") << site << "?q=1" << true;
        QTest::addRow("fragment only") << site << "#top" << true;
        // An @ after the first slash, after ? or after # belongs to the path, query or fragment
        // and does not form a user-info part, so these tails are kept.
        QTest::addRow("at sign in the path") << site << "/a@other.example/b" << true;
        QTest::addRow("at sign in the query") << site << "/s?q=a@other.example" << true;
        QTest::addRow("at sign after a fragment") << site << "#@other.example/" << true;
        QTest::addRow("two slashes stay a path") << site << "//other.example/x" << true;
        QTest::addRow("blank inside the path") << site << "/a b" << true;
        QTest::addRow("percent-encoding in the path") << site << "/a%40b%2F" << true;
        QTest::addRow("IPv6 root") << "http://[::1]:8080"
                                   << "/x" << true;
        // A tail that starts right after the host is rejected if it can change the authority: @
        // turns the host into user info, : starts a port, and a digit, dot or dash continues the
        // port or host name.
        QTest::addRow("user info") << site << "@other.example/x" << false;
        QTest::addRow("user info on a port") << local << "@127.0.0.1:9/x" << false;
        QTest::addRow("password and user info") << site << ":x@other.example/" << false;
        QTest::addRow("another port") << site << ":8080/x" << false;
        QTest::addRow("port continued") << local << "0/x" << false;
        QTest::addRow("host continued") << site << ".other.example/x" << false;
        QTest::addRow("host continued with a dash") << site << "-cdn.example/x" << false;
        // A leading backslash is rejected whatever follows, since URL parsers following the WHATWG
        // URL standard treat it like a slash for http. A percent-encoded @ is refused too.
        QTest::addRow("backslash") << site << "\\@other.example/" << false;
        QTest::addRow("backslash as a slash") << site << "\\/x" << false;
        QTest::addRow("percent-encoded at sign") << site << "%40other.example/" << false;
        // Leading blank, tab, CR LF and NUL characters are all rejected.
        QTest::addRow("leading blank") << site << " /x" << false;
        QTest::addRow("leading tab") << site << "\t/x" << false;
        QTest::addRow("leading line break") << site << "\r\n/x" << false;
        QTest::addRow("leading NUL") << site << QString(QChar(0)) + "/x" << false;
        // The same rules hold for a bracketed IPv6 host: no port may be appended, and a closing
        // bracket may not continue the host part.
        QTest::addRow("IPv6 root, another port") << "http://[::1]"
                                                 << ":8080/x" << false;
        QTest::addRow("IPv6 root, bracket") << "http://[::1]:8080"
                                            << "]:9/x" << false;
        // A root that already holds user info is refused even with a plain path tail.
        QTest::addRow("root with user info") << "http://me@audiko.net"
                                             << "/x" << false;
    }
    void joinStaysOnTheRoot()
    {
        QFETCH(QString, root);
        QFETCH(QString, tail);
        QFETCH(bool, kept);
        // The whole result must equal the plain concatenation, and a rejection shows up as an
        // empty QString.
        QCOMPARE(joinOnRoot(root, tail), kept ? root + tail : QString());
    }
};

QTEST_GUILESS_MAIN(TestSearchRules)
#include "test_searchrules.moc"
