// The waveform of a generated track: its peaks, their order, where the burst
// shows, and a scan that is cancelled or given no track.
#include "audioFixtures.h"
#include "media/waveformPeaks.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace AudioFixtures;

class TestWaveformPeaks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Writes the shared track once for every test in this class, so a failed write here fails them
    // all; each test then scans the same t.ogg.
    void initTestCase() { QVERIFY(writeAudio(m_dir.filePath("t.ogg"), bedWithBurst(20.0))); }

    void peaksArriveInOrderAndShowTheBurst()
    {
        // Starts at -1 so the check below also fails if started is never reported, since |-1 -
        // 2000| is far beyond the slack of 5.
        std::int64_t expected = -1;
        std::int64_t next = 0;
        std::vector<Peak> streamed;
        std::vector<double> fractions;
        WaveformPeaks::Reports reports;
        reports.started = [&](std::int64_t total) { expected = total; };
        reports.chunk = [&](std::int64_t first, const std::vector<Peak> &peaks) {
            // Each chunk must begin exactly where the previous one ended, so chunks arrive in
            // order with no gap or overlap.
            QCOMPARE(first, next);
            next += std::int64_t(peaks.size());
            streamed.insert(streamed.end(), peaks.begin(), peaks.end());
        };
        reports.progress = [&](double f) { fractions.push_back(f); };
        const auto result = WaveformPeaks::scan(m_dir.filePath("t.ogg"), reports, nullptr);
        QVERIFY2(result.ok, qPrintable(result.error));
        // A 20-second track at 100 peaks a second gives 2000 peaks; the slack of 5 allows a few
        // peaks either way.
        QVERIFY(std::abs(expected - 2000) <= 5);
        QVERIFY(std::abs(std::int64_t(result.peaks.size()) - 2000) <= 5);
        QCOMPARE(streamed.size(), result.peaks.size());
        QVERIFY(std::abs(result.durationSeconds - 20.0) < 0.05);
        // is_sorted accepts equal neighbours, so progress may repeat but never go back, and it
        // must end at exactly 1.0.
        QVERIFY(!fractions.empty() && std::is_sorted(fractions.begin(), fractions.end()));
        QCOMPARE(fractions.back(), 1.0);
        // 100 peaks a second: the burst fills peaks 1200-1249, the bed the rest.
        QVERIFY(result.peaks[1225].high > 0.4f && result.peaks[1225].low < -0.4f);
        // Peak 1100 lies a second before the burst and 1300 half a second after it; 1190 lies only
        // ten peaks before it, so the burst must not spill into earlier peaks.
        QVERIFY(result.peaks[1100].high < 0.2f && result.peaks[1300].high < 0.2f);
        QVERIFY(result.peaks[1190].high < 0.2f);
    }

    void aCancelEndsTheScan()
    {
        std::atomic<bool> cancel{false};
        WaveformPeaks::Reports reports;
        // The flag is raised from the first chunk, so the scan sees it mid-run; it must then fail
        // and return no peaks, even though some were already streamed.
        reports.chunk = [&](std::int64_t, const std::vector<Peak> &) { cancel = true; };
        const auto result = WaveformPeaks::scan(m_dir.filePath("t.ogg"), reports, &cancel);
        QVERIFY(!result.ok);
        QVERIFY(result.peaks.empty());
    }

    void noTrackNoPeaks()
    {
        QFile file(m_dir.filePath("bad.flac"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file starts with the FLAC marker but holds no stream; an empty Reports means no
        // callbacks, and the scan must fail with a non-empty error.
        file.write("fLaC but nothing else");
        file.close();
        const auto result = WaveformPeaks::scan(file.fileName(), {}, nullptr);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWaveformPeaks)
#include "test_waveformpeaks.moc"
