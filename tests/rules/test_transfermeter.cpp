// Speed and time left of a transfer, and how they read.
#include "rules/tracks/transferMeter.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestTransferMeter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void speedIsAMovingAverage()
    {
        // Three-second window for the moving average.
        TransferMeter meter(3s);
        // Samples carry explicit times from this zero point, so the test never depends on the real
        // clock.
        const TransferMeter::Clock::time_point t0{};
        meter.add(t0, 0);
        QVERIFY(!meter.bytesPerSecond()); // one sample says nothing
        meter.add(t0 + 100ms, 100'000);
        QVERIFY(!meter.bytesPerSecond()); // too short a span to trust
        // One second and 1,000,000 bytes after the first sample, the average is 1,000,000 B/s.
        meter.add(t0 + 1s, 1'000'000);
        QCOMPARE(*meter.bytesPerSecond(), 1'000'000.0);
        // The transfer slows down: the old fast second leaves the window.
        for (int s = 2; s <= 6; ++s)
            meter.add(t0 + std::chrono::seconds(s), 1'000'000 + (s - 1) * 100'000);
        QCOMPARE(*meter.bytesPerSecond(), 100'000.0);
        // 100,000 bytes still to come at 100,000 B/s takes 1 s; 150,000 bytes takes 1.5 s, which
        // is reported as 2.
        QCOMPARE(*meter.secondsLeft(1'600'000), std::int64_t(1));
        QCOMPARE(*meter.secondsLeft(1'650'000), std::int64_t(2)); // rounded up
    }

    void newResponseStartsAfresh()
    {
        TransferMeter meter;
        const TransferMeter::Clock::time_point t0{};
        meter.add(t0, 0);
        meter.add(t0 + 1s, 5000);
        // A byte count below the previous sample drops the history, so the speed is unknown until
        // another sample arrives. From 10 to 2010 bytes over one second then gives 2000 B/s.
        meter.add(t0 + 2s, 10); // a redirect hop ended; the file starts at 0
        QVERIFY(!meter.bytesPerSecond());
        meter.add(t0 + 3s, 2010);
        QCOMPARE(*meter.bytesPerSecond(), 2000.0);
    }

    void nothingLeftToTellWithoutSpeedOrSize()
    {
        TransferMeter meter;
        const TransferMeter::Clock::time_point t0{};
        meter.add(t0, 0);
        meter.add(t0 + 1s, 0);
        // A rate of exactly 0 gives no time estimate rather than a division by zero.
        QCOMPARE(*meter.bytesPerSecond(), 0.0);
        QVERIFY(!meter.secondsLeft(1000)); // stalled: no estimate
        meter.add(t0 + 2s, 500);
        QVERIFY(!meter.secondsLeft(-1));                    // size unknown
        // 500 bytes are already in while only 100 were announced, and the result is 0, not a
        // negative time.
        QCOMPARE(*meter.secondsLeft(100), std::int64_t(0)); // longer than announced
    }

    // Rates use decimal units (1 kB = 1000 B) with one decimal above bytes. 999,960 B/s rounds to
    // 1000.0 kB and so shows as 1.0 MB/s. From 60 s the time left uses min and s, and hours show h
    // and min without seconds, so 3725 s reads "1 h 2 min". A negative value in a row means that
    // part is absent, and absent parts are left out with their separator.
    void texts_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<QString>("text");
        QTest::addRow("all known") << 54 << 1'234'567.0 << qint64(3) << "54% · 1.2 MB/s · 3 s left";
        QTest::addRow("bytes") << 1 << 850.0 << qint64(59) << "1% · 850 B/s · 59 s left";
        QTest::addRow("kilobytes") << 7 << 12'345.0 << qint64(60) << "7% · 12.3 kB/s · 1 min left";
        QTest::addRow("round up to the next unit")
            << 99 << 999'960.0 << qint64(125) << "99% · 1.0 MB/s · 2 min 5 s left";
        QTest::addRow("hours") << 0 << 2e9 << qint64(3725) << "0% · 2.0 GB/s · 1 h 2 min left";
        QTest::addRow("no speed yet") << 3 << -1.0 << qint64(-1) << "3%";
        QTest::addRow("size unknown") << -1 << 5000.0 << qint64(-1) << "5.0 kB/s";
    }
    void texts()
    {
        QFETCH(int, percent);
        QFETCH(double, rate);
        QFETCH(qint64, left);
        QFETCH(QString, text);
        QCOMPARE(ProgressSummary(percent >= 0 ? std::optional<int>(percent) : std::nullopt,
                                 rate >= 0 ? std::optional<double>(rate) : std::nullopt,
                                 left >= 0 ? std::optional<std::int64_t>(left) : std::nullopt),
                 text);
    }
};

QTEST_GUILESS_MAIN(TestTransferMeter)
#include "test_transfermeter.moc"
