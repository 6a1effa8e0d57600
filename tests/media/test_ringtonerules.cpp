// The ringtone maker's rules that need no decoding: times as typed, the
// selection's checks, the fades and the levelling gain, the names and tags,
// the waveform's columns and the MPEG-4 brand.
#include "media/mediaTime.h"
#include "media/mp4Brand.h"
#include "media/ringtoneNaming.h"
#include "media/ringtoneSelection.h"
#include "media/ringtoneShaping.h"
#include "media/waveformPeaks.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Registers std::optional<double> so it can be a QTest column type; the parse and selection rows
// carry absent values through it.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Gives std::nullopt the column's type. Streaming std::nullopt directly would add a
// std::nullopt_t, which does not match a std::optional<double> column.
std::optional<double> none()
{
    return std::nullopt;
}

} // namespace

class TestRingtoneRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        // Accepted forms are plain seconds with optional decimals, and minutes:seconds with
        // exactly two digits of seconds below 60. Minutes may pass 59, so 75:00 is 4500 s.
        QTest::addRow("whole seconds") << "12" << std::optional(12.0);
        QTest::addRow("decimal seconds") << "12.5" << std::optional(12.5);
        QTest::addRow("zero") << "0" << std::optional(0.0);
        QTest::addRow("minutes") << "1:05" << std::optional(65.0);
        QTest::addRow("minutes and tenths") << "2:03.5" << std::optional(123.5);
        QTest::addRow("minutes over an hour") << "75:00" << std::optional(4500.0);
        QTest::addRow("empty") << "" << none();
        // Refusals cover signs, exponents, surrounding spaces, a dot with no digits after it, an
        // hours field, inf and nan. 999999 s is about 11.6 days, past a day.
        QTest::addRow("negative") << "-1" << none();
        QTest::addRow("seconds of 60") << "1:60" << none();
        QTest::addRow("one-digit seconds") << "1:5" << none();
        QTest::addRow("exponent") << "1e3" << none();
        QTest::addRow("spaces") << " 12" << none();
        QTest::addRow("trailing dot") << "12." << none();
        QTest::addRow("words") << "twelve" << none();
        QTest::addRow("hours") << "1:00:00" << none();
        QTest::addRow("past a day") << "999999" << none();
        QTest::addRow("infinity") << "inf" << none();
        QTest::addRow("not a number") << "nan" << none();
    }
    void parsesTimes()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        const std::optional<double> parsed = MediaTime::parse(text);
        // An absent result must be absent on both sides. A value is compared only when one is
        // expected, since dereferencing an empty parsed would be invalid.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*parsed, *expected);
    }

    void formatsTimes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        // The format is minutes:seconds.tenths, with the tenths rounded, so 12.54 shows as 0:12.5.
        QTest::addRow("zero") << 0.0 << "0:00.0";
        QTest::addRow("tenths") << 12.54 << "0:12.5";
        // 59.96 rounds to 60.0 seconds, which must carry into the minutes as 1:00.0 rather than
        // show 0:60.0. Negative times show as zero.
        QTest::addRow("rounds up into a minute") << 59.96 << "1:00.0";
        QTest::addRow("minutes") << 185.0 << "3:05.0";
        QTest::addRow("negative") << -3.0 << "0:00.0";
    }
    void formatsTimes()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(MediaTime::format(seconds), expected);
    }

    void selects_data()
    {
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        QTest::addColumn<std::optional<double>>("length");
        QTest::addColumn<double>("fadeIn");
        QTest::addColumn<double>("fadeOut");
        QTest::addColumn<bool>("m4r");
        QTest::addColumn<double>("track");
        // The selection cut, or -1 for a refusal.
        QTest::addColumn<double>("expectedStart");
        QTest::addColumn<double>("expectedEnd");

        // The defaults select 0 to 30 s of a 300 s track, with the 0.5 s fade in and 1 s fade out
        // passed in.
        QTest::addRow("defaults") << none() << none() << none() << 0.5 << 1.0 << false << 300.0
                                  << 0.0 << 30.0;
        // A default 30 s from 290 s would reach 320 s, so it stops at 300 s. An end of 400 s is
        // likewise cut to the track's end rather than refused.
        QTest::addRow("default length stops at the end")
            << std::optional(290.0) << none() << none() << 0.5 << 1.0 << false << 300.0 << 290.0
            << 300.0;
        QTest::addRow("end past the track is cut there")
            << std::optional(10.0) << std::optional(400.0) << none() << 0.5 << 1.0 << false << 300.0
            << 10.0 << 300.0;
        // A length is added to the start: 5 + 12.5 gives an end of 17.5 s.
        QTest::addRow("length") << std::optional(5.0) << none() << std::optional(12.5) << 0.0 << 0.0
                                << false << 300.0 << 5.0 << 17.5;
        // M4r allows up to 40 s: 10 to 50 s passes and 10 to 50.1 s is refused, while MP3 takes 50
        // s.
        QTest::addRow("m4r of 40 s") << std::optional(10.0) << std::optional(50.0) << none() << 0.5
                                     << 1.0 << true << 300.0 << 10.0 << 50.0;
        QTest::addRow("m4r over 40 s") << std::optional(10.0) << std::optional(50.1) << none()
                                       << 0.5 << 1.0 << true << 300.0 << -1.0 << -1.0;
        QTest::addRow("mp3 over 40 s") << std::optional(10.0) << std::optional(60.0) << none()
                                       << 0.5 << 1.0 << false << 300.0 << 10.0 << 60.0;
        // An end at or before the start is refused, as is a start at or after the track's end.
        QTest::addRow("end before start") << std::optional(20.0) << std::optional(10.0) << none()
                                          << 0.5 << 1.0 << false << 300.0 << -1.0 << -1.0;
        QTest::addRow("end at start") << std::optional(20.0) << std::optional(20.0) << none() << 0.0
                                      << 0.0 << false << 300.0 << -1.0 << -1.0;
        QTest::addRow("start past the end") << std::optional(301.0) << none() << none() << 0.5
                                            << 1.0 << false << 300.0 << -1.0 << -1.0;
        QTest::addRow("start at the end") << std::optional(300.0) << none() << none() << 0.5 << 1.0
                                          << false << 300.0 << -1.0 << -1.0;
        // Each fade may take up to half the selection: 2 s of 4 s passes, while 2.1 s in or 2.5 s
        // out fails. A fade over 5 s is refused even though 5.5 s is less than half the default 30
        // s, and negative fades are refused.
        QTest::addRow("fade of half the selection")
            << std::optional(0.0) << std::optional(4.0) << none() << 2.0 << 2.0 << false << 300.0
            << 0.0 << 4.0;
        QTest::addRow("fade over half the selection")
            << std::optional(0.0) << std::optional(4.0) << none() << 2.1 << 0.0 << false << 300.0
            << -1.0 << -1.0;
        QTest::addRow("fade out over half the selection")
            << std::optional(0.0) << std::optional(4.0) << none() << 0.0 << 2.5 << false << 300.0
            << -1.0 << -1.0;
        QTest::addRow("fade over 5 s")
            << none() << none() << none() << 5.5 << 0.0 << false << 300.0 << -1.0 << -1.0;
        QTest::addRow("negative fade")
            << none() << none() << none() << -0.5 << 0.0 << false << 300.0 << -1.0 << -1.0;
        QTest::addRow("zero length") << none() << none() << std::optional(0.0) << 0.0 << 0.0
                                     << false << 300.0 << -1.0 << -1.0;
        // A 700 s length fits in a 3600 s track but is over ten minutes, so it is refused.
        QTest::addRow("longer than ten minutes") << none() << none() << std::optional(700.0) << 0.0
                                                 << 0.0 << false << 3600.0 << -1.0 << -1.0;
    }
    void selects()
    {
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        QFETCH(std::optional<double>, length);
        QFETCH(double, fadeIn);
        QFETCH(double, fadeOut);
        QFETCH(bool, m4r);
        QFETCH(double, track);
        QFETCH(double, expectedStart);
        QFETCH(double, expectedEnd);
        SelectionRequest request;
        request.start = start;
        request.end = end;
        request.length = length;
        request.fadeIn = fadeIn;
        request.fadeOut = fadeOut;
        request.kind = m4r ? RingtoneKind::M4r : RingtoneKind::Mp3;
        const auto chosen = RingtoneRules::select(request, track);
        // A negative expected start marks a refusal, and that refusal must carry a message.
        if (expectedStart < 0) {
            const auto *refusal = std::get_if<SelectionRefusal>(&chosen);
            QVERIFY(refusal);
            QVERIFY(!refusal->message.isEmpty());
            return;
        }
        const auto *selection = std::get_if<RingtoneSelection>(&chosen);
        // An unexpected refusal fails with its own message. An accepted selection must keep the
        // fades it was given.
        if (!selection)
            QFAIL(qPrintable(std::get<SelectionRefusal>(chosen).message));
        QCOMPARE(selection->start, expectedStart);
        QCOMPARE(selection->end, expectedEnd);
        QCOMPARE(selection->fadeIn, fadeIn);
        QCOMPARE(selection->fadeOut, fadeOut);
    }

    void fadesReachSilenceAtBothEnds()
    {
        constexpr int Frames = 1000;
        std::vector<float> samples(Frames * 2, 1.0f);
        // Two channels, with fades of 100 frames in and 200 frames out over 1000 frames. The fade
        // out begins at frame 800, so frame 799 is untouched and frame 900 is halfway down.
        RingtoneShaping::applyFades(samples, 2, 100, 200);
        QCOMPARE(samples[0], 0.0f);
        QCOMPARE(samples[1], 0.0f);
        QVERIFY(samples[2 * 50] < 0.3f); // the squared curve: a quarter at the middle
        QCOMPARE(samples[2 * 100], 1.0f);
        QCOMPARE(samples[2 * 799], 1.0f);
        QVERIFY(samples[2 * 900] < 0.3f);
        // Frame 0 is exactly zero in both channels, and the last frame comes within 1e-4 of
        // silence.
        QVERIFY(samples[2 * (Frames - 1)] < 1e-4f);
        // Only the left channel is checked for a steady rise over the fade in and a steady fall
        // over the fade out.
        for (int f = 1; f < 100; ++f)
            QVERIFY(samples[2 * f] >= samples[2 * (f - 1)]);
        for (int f = 801; f < Frames; ++f)
            QVERIFY(samples[2 * f] <= samples[2 * (f - 1)]);
    }

    void fadesOfZeroLeaveTheSamples()
    {
        // Zero-length fades must leave every sample exactly as it was.
        std::vector<float> samples(20, 0.5f);
        RingtoneShaping::applyFades(samples, 2, 0, 0);
        QCOMPARE(samples, std::vector<float>(20, 0.5f));
    }

    void levellingGain_data()
    {
        QTest::addColumn<double>("loudness");
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<double>("expected");
        // The gain moves loudness to -16 LUFS: -26 is raised by 10 dB, and -8 is lowered by 8 dB
        // even with its peak at -0.1 dBTP.
        QTest::addRow("quiet track raised") << -26.0 << -12.0 << 10.0;
        QTest::addRow("loud track lowered") << -8.0 << -0.1 << -8.0;
        // With a -6 dBTP peak the raise stops at 4.3 dB, leaving the peak at -1.7 dBTP, instead of
        // the 10 dB that loudness alone asks for.
        QTest::addRow("raise held by the peak") << -26.0 << -6.0 << 4.3;
        // Silence measures negative infinity for both values. The gain must come within 1e-9 of
        // zero, a check that an infinite or NaN result also fails.
        QTest::addRow("silence untouched") << -std::numeric_limits<double>::infinity()
                                           << -std::numeric_limits<double>::infinity() << 0.0;
    }
    void levellingGain()
    {
        QFETCH(double, loudness);
        QFETCH(double, truePeak);
        QFETCH(double, expected);
        QVERIFY(std::abs(RingtoneShaping::levellingGainDb(loudness, truePeak) - expected) < 1e-9);
    }

    void gainScalesSamples()
    {
        std::vector<float> samples{0.5f, -0.5f};
        // -6.0206 dB is a factor of 10^(-6.0206 / 20) ≈ 0.5, so both samples halve and keep their
        // signs.
        RingtoneShaping::applyGain(samples, -6.0206);
        QVERIFY(std::abs(samples[0] - 0.25f) < 1e-4f);
        QVERIFY(std::abs(samples[1] + 0.25f) < 1e-4f);
    }

    void tagsAndNames_data()
    {
        QTest::addColumn<QString>("fileTitle");
        QTest::addColumn<QString>("fileArtist");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("m4r");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("name");
        // Tags win over the path. The file name is the artist, two underscores, the title, "
        // (ringtone)" and the kind's extension.
        QTest::addRow("from the tags") << "Song"
                                       << "Band"
                                       << "/x/y.flac" << false << "Song"
                                       << "Band"
                                       << "Band__Song (ringtone).mp3";
        QTest::addRow("m4r") << "Song"
                             << "Band"
                             << "/x/y.flac" << true << "Song"
                             << "Band"
                             << "Band__Song (ringtone).m4r";
        // With no tags, the base name is split at "__" or " - " into artist and title. A name with
        // neither becomes the whole title with an empty artist, and the file name then starts with
        // "__".
        QTest::addRow("a download's name") << ""
                                           << ""
                                           << "/x/Band__Song.mp3" << false << "Song"
                                           << "Band"
                                           << "Band__Song (ringtone).mp3";
        QTest::addRow("a player's name") << ""
                                         << ""
                                         << "/x/Band - Song.ogg" << false << "Song"
                                         << "Band"
                                         << "Band__Song (ringtone).mp3";
        QTest::addRow("title alone") << ""
                                     << ""
                                     << "/x/track01.wav" << false << "track01"
                                     << ""
                                     << "__track01 (ringtone).mp3";
        // An artist tag is kept while the title comes from the base name, whose "Other" is
        // dropped.
        QTest::addRow("artist tag with name's title") << ""
                                                      << "Band"
                                                      << "/x/Other - Song.ogg" << false << "Song"
                                                      << "Band"
                                                      << "Band__Song (ringtone).mp3";
        // The title is 199 'a' plus one character outside the BMP, which takes two UTF-16 units.
        // Cutting at 200 units would split the pair, so the whole character goes and 199 remain.
        // An artist of 300 is cut to 200. The name stops at 220 characters before ".mp3": the
        // artist, "__" and 18 title characters, without " (ringtone)".
        QTest::addRow("long tags cut whole")
            << QString(199, u'a') + QString::fromUcs4(U"\U0001D11E") << QString(300, u'b')
            << "/x/y.mp3" << false << QString(199, u'a') << QString(200, u'b')
            << QString(200, u'b') + "__" + QString(18, u'a') + ".mp3";
        // Slash, colon, question mark and hyphen are dropped from the name while spaces stay, so
        // "A/B: C?" gives "AB C". The tags keep every character.
        QTest::addRow("unsafe characters dropped from the name") << "A/B: C?"
                                                                 << "D-E"
                                                                 << "/x/y.mp3" << false << "A/B: C?"
                                                                 << "D-E"
                                                                 << "DE__AB C (ringtone).mp3";
    }
    void tagsAndNames()
    {
        QFETCH(QString, fileTitle);
        QFETCH(QString, fileArtist);
        QFETCH(QString, path);
        QFETCH(bool, m4r);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, name);
        // trackTags fills what the tags lack from the path; ringtoneTags adds the suffix to the
        // title; fileName builds the name from the track's tags.
        const MediaTags track = RingtoneNaming::trackTags(MediaTags{fileTitle, fileArtist}, path);
        QCOMPARE(track.title, title);
        QCOMPARE(track.artist, artist);
        QCOMPARE(RingtoneNaming::ringtoneTags(track).title, title + " (ringtone)");
        QCOMPARE(RingtoneNaming::fileName(track, m4r ? RingtoneKind::M4r : RingtoneKind::Mp3),
                 name);
    }

    void columnPeaksCoverTheirStretch()
    {
        std::vector<Peak> peaks;
        for (int i = 0; i < 100; ++i)
            peaks.push_back(Peak{-float(i) / 100, float(i) / 100});
        // Ten columns over 100 peaks take ten peaks each: column 0 covers peaks 0 to 9, with high
        // 0.09, and column 9 covers 90 to 99, with low -0.99.
        const auto columns = WaveformPeaks::columnPeaks(peaks, 0, 100, 10);
        QCOMPARE(columns.size(), std::size_t(10));
        QCOMPARE(columns[0].high, 0.09f);
        QCOMPARE(columns[9].low, -0.99f);
        // Zoomed in past the resolution: every column shows the peak under it.
        const auto close = WaveformPeaks::columnPeaks(peaks, 50, 52, 8);
        QCOMPARE(close.size(), std::size_t(8));
        QCOMPARE(close[0].high, 0.5f);
        QCOMPARE(close[7].high, 0.51f);
        // Out of range or empty views draw nothing and read nothing outside.
        QVERIFY(WaveformPeaks::columnPeaks(peaks, 200, 300, 10).empty());
        QVERIFY(WaveformPeaks::columnPeaks(peaks, 0, 100, 0).empty());
        QCOMPARE(WaveformPeaks::columnPeaks(peaks, -50, 1000, 4).size(), std::size_t(4));
    }

    void brandRewrittenInPlace_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("expected");
        // An eight-byte "free" box placed after the ftyp box; it must come back unchanged, showing
        // that only the brands are touched.
        const QByteArray rest("\0\0\0\x08"
                              "free",
                              8);
        // The ftyp box here is 24 bytes (0x18): size, "ftyp", major brand, a four-byte minor
        // version and two compatible brands. Each "mp42" becomes "M4A ", "isom" stays, and the
        // size does not change.
        QTest::addRow("mp4mux's brands") << QByteArray("\0\0\0\x18"
                                                       "ftypmp42\0\0\0\0mp42isom",
                                                       24) +
                                                rest
                                         << true
                                         << QByteArray("\0\0\0\x18"
                                                       "ftypM4A \0\0\0\0M4A isom",
                                                       24) +
                                                rest;
        // A 16-byte ftyp box with no compatible brands needs only its major brand changed.
        QTest::addRow("no compatible brands") << QByteArray("\0\0\0\x10"
                                                            "ftypmp42\0\0\0\0",
                                                            16) +
                                                     rest
                                              << true
                                              << QByteArray("\0\0\0\x10"
                                                            "ftypM4A \0\0\0\0",
                                                            16) +
                                                     rest;
        // A file starting with an ID3 tag, and an empty file, are refused and left byte for byte
        // as they were.
        QTest::addRow("not MPEG-4")
            << QByteArray("ID3\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20) << false
            << QByteArray("ID3\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
        QTest::addRow("empty") << QByteArray() << false << QByteArray();
    }
    void brandRewrittenInPlace()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.m4r");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QString error;
        // The return value and the error must agree: an empty error exactly when ok is true.
        QCOMPARE(Mp4Brand::markAsItunesAudio(path, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read back whole, so any byte written outside the brands, or a truncation,
        // shows up here.
        QCOMPARE(file.readAll(), expected);
    }
};

QTEST_GUILESS_MAIN(TestRingtoneRules)
#include "test_ringtonerules.moc"
