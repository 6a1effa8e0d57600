/*
 * Tests the order of search results. SortKey joins artist and title with no separator and
 * upper-cases ASCII letters only. SortResults orders records by comparing these keys ordinally,
 * code unit by code unit. Records with equal keys end up in an order fixed by the partition steps
 * rather than their input order, and the tests pin that order exactly. NoActiveDownloads is
 * checked on an empty list and on one default record. track builds the records and shown prints
 * them as "artist|title#aid" for comparison.
 */
#include "rules/tracks/resultList.h"

#include <QtTest>

namespace {

// aid defaults to 0; the sort tests give distinct aids so that each record can be traced after
// sorting.
Tmp3 track(const QString &artist, const QString &title, std::int64_t aid = 0)
{
    Tmp3 record;
    record.artist = artist;
    record.title = title;
    record.aid = aid;
    return record;
}

QStringList shown(const TResultList &list)
{
    QStringList rows;
    for (const Tmp3 &r : list)
        rows << r.artist + u'|' + r.title + u'#' + QString::number(r.aid);
    return rows;
}

} // namespace

class TestResultList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyFoldsOnlyAsciiLetters_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addRow("ascii folded") << "abc"
                                      << "xyz"
                                      << "ABCXYZ";
        QTest::addRow("no separator") << "AB"
                                      << "C"
                                      << "ABC";
        // "é" is not upper-cased while "e" is, giving "éE".
        QTest::addRow("accented kept") << QString::fromUtf8("é") << "e" << QString::fromUtf8("éE");
        QTest::addRow("cyrillic kept")
            << QString::fromUtf8("ляля") << "" << QString::fromUtf8("ляля");
        QTest::addRow("underscore kept") << "a_b"
                                         << ""
                                         << "A_B";
    }
    void keyFoldsOnlyAsciiLetters()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, key);
        QCOMPARE(SortKey(track(artist, title)), key);
    }

    // By code unit, space (0x20) < "1" < "A"… < "Z" (0x5A) < "_" (0x5F) < "É" (0xC9) < "é" (0xE9).
    // "A" comes before "AB", which comes before "ABX".
    void sortOrdersByOrdinalKey()
    {
        TResultList list{track(QString::fromUtf8("é"), "", 1),
                         track("_", "", 2),
                         track("Z", "", 3),
                         track(QString::fromUtf8("É"), "", 4),
                         track("a", "", 5),
                         track("1", "", 6),
                         track(" x", "", 7),
                         track("AB", "X", 8),
                         track("AB", "", 9)};
        SortResults(list);
        QCOMPARE(shown(list),
                 (QStringList{" x|#7", "1|#6", "a|#5", "AB|#9", "AB|X#8", "Z|#3", "_|#2",
                              QString::fromUtf8("É|#4"), QString::fromUtf8("é|#1")}));
    }

    void equalKeysFollowThePartitionOrder_data()
    {
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QList<int>>("order");
        // Two equal keys: the pivot is index 0, both scans stop at once and
        // the pair is exchanged.
        QTest::addRow("pair reversed") << QStringList{"abc", "ABC"} << QList<int>{2, 1};
        // Three equal keys come out fully reversed.
        QTest::addRow("three equal") << QStringList{"x", "X", "x"} << QList<int>{3, 2, 1};
        // Records 1, 3 and 4 share the key "B", and their result 4, 3, 1 comes from the exchanges,
        // not from input order.
        QTest::addRow("equal around smaller")
            << QStringList{"b", "a", "B", "b"} << QList<int>{2, 4, 3, 1};
        QTest::addRow("single") << QStringList{"x"} << QList<int>{1};
    }
    void equalKeysFollowThePartitionOrder()
    {
        QFETCH(QStringList, artists);
        QFETCH(QList<int>, order);
        TResultList list;
        for (int i = 0; i < artists.size(); ++i)
            list.push_back(track(artists[i], "", i + 1));
        SortResults(list);
        QList<int> got;
        for (const Tmp3 &r : list)
            got << int(r.aid);
        QCOMPARE(got, order);
    }

    void separatorlessKeysAreEqualAndPrefixFirst()
    {
        // The keys are "ABC", "ABC" and "AB": the shorter one sorts first, and the other two are
        // equal.
        TResultList list{track("AB", "C", 1), track("A", "BC", 2), track("AB", "", 3)};
        SortResults(list);
        QCOMPARE(list.front().aid, 3); // "AB" is a prefix of "ABC"
        QCOMPARE(SortKey(list[1]), SortKey(list[2]));
    }

    void sortMatchesReferenceOnLargeInput()
    {
        // Ascending order, every record kept, aid untouched.
        TResultList list;
        for (int i = 0; i < 1100; ++i)
            list.push_back(track(QString::number((i * 7919) % 311), QString::number(i % 7), i + 1));
        SortResults(list);
        QCOMPARE(list.size(), size_t(1100));
        QSet<std::int64_t> aids;
        for (size_t i = 0; i < list.size(); ++i) {
            aids.insert(list[i].aid);
            if (i > 0)
                QVERIFY(SortKey(list[i - 1]) <= SortKey(list[i]));
        }
        QCOMPARE(aids.size(), 1100);
    }

    void emptyListHasNoActiveDownloads()
    {
        TResultList list;
        SortResults(list);
        QVERIFY(list.empty());
        QVERIFY(NoActiveDownloads(list));
        list.push_back(track("a", "b"));
        // One record with default fields also reports no active downloads.
        QVERIFY(NoActiveDownloads(list));
    }
};

QTEST_GUILESS_MAIN(TestResultList)
#include "test_resultlist.moc"
