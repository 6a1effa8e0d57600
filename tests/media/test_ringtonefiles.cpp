// Ringtones made from generated tracks in every common format, checked from
// outside: the discoverer's view of the file, its bytes, and its decoded
// samples measured with libebur128. And tracks that are no tracks.
#include "audioFixtures.h"
#include "media/pcmSource.h"
#include "media/ringtoneMaker.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <ebur128.h>

using namespace AudioFixtures;

namespace {

// lame's delay and the last frame's filling, AAC's priming and last block:
// a decoded file may hold this much more than was cut.
constexpr double EncoderPaddingSeconds = 2 * 1152.0 / Rate;
// Decoded samples quieter than this at either end are the encoder's padding.
constexpr float PaddingLevel = 1e-4f;

// Decodes a whole file into interleaved stereo floats, two per frame, as measure and
// withoutPadding expect. A file that does not open gives an empty vector rather than a failure, so
// callers see it as zero length or silence.
std::vector<float> decodeAll(const QString &path)
{
    PcmSource source(path);
    std::vector<float> samples;
    if (!source.open())
        return samples;
    PcmSource::Chunk chunk;
    // Reading stops at the first result other than Data, so an end and an error both end the loop
    // and keep what was read so far.
    while (source.read(chunk) == PcmSource::Read::Data)
        samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
    return samples;
}

// The decoded content without the encoder's silent padding at both ends.
std::vector<float> withoutPadding(const std::vector<float> &samples)
{
    // Both ends are trimmed independently. A vector that is entirely below PaddingLevel ends with
    // first equal to end and yields nothing.
    std::size_t first = 0;
    std::size_t end = samples.size();
    while (first < end && std::abs(samples[first]) < PaddingLevel)
        ++first;
    while (end > first && std::abs(samples[end - 1]) < PaddingLevel)
        --end;
    // Samples are interleaved left and right, so the cut is widened to whole frames: first rounds
    // down and end rounds up to even, e.g. 5 becomes 4 and 7 becomes 8. The size is even, so an
    // odd end plus one stays within it.
    first -= first % 2;
    end += end % 2;
    return std::vector<float>(samples.begin() + std::ptrdiff_t(first),
                              samples.begin() + std::ptrdiff_t(end));
}

// Integrated loudness in LUFS and the louder channel's true peak in dBTP, as the checks against
// -16 and -1 read them.
struct Loudness
{
    double integrated = 0;
    double truePeak = 0;
};

Loudness measure(const std::vector<float> &samples)
{
    // Two channels at Rate, with the modes for integrated loudness and true peak; the frame count
    // passed next is half the interleaved sample count.
    ebur128_state *state = ebur128_init(2, Rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    Loudness loudness;
    ebur128_loudness_global(state, &loudness.integrated);
    double left = 0, right = 0;
    // Each channel's true peak is a linear ratio; the louder of the two becomes decibels, so a
    // peak of 0.5 reads about -6.02 dBTP.
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    loudness.truePeak = 20 * std::log10(std::max(left, right));
    ebur128_destroy(&state);
    return loudness;
}

// Every MPEG audio frame after the ID3v2 tag: MPEG-1 Layer III, 192 kbit/s,
// 44.1 kHz. The count of frames, or -1 at the first frame that is not.
int constantFrames(const QByteArray &file)
{
    // The ten-byte ID3v2 header must be present before its size can be read; a file without it
    // counts as a failure.
    if (!file.startsWith("ID3") || file.size() < 10)
        return -1;
    // The tag size is a syncsafe integer, seven bits from each of bytes 6 to 9, and it excludes
    // the ten-byte header. Size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the first frame
    // starts at 267.
    qsizetype at = 10 + ((qsizetype(file[6] & 0x7f) << 21) | (qsizetype(file[7] & 0x7f) << 14) |
                         (qsizetype(file[8] & 0x7f) << 7) | qsizetype(file[9] & 0x7f));
    int frames = 0;
    // Each pass needs a whole four-byte header in the buffer; the loop stops when fewer bytes
    // remain.
    while (at + 4 <= file.size()) {
        const auto b1 = quint8(file[at + 1]), b2 = quint8(file[at + 2]);
        // 0xff followed by 0xfa or 0xfb is the sync bits, the MPEG-1 version bits and the Layer
        // III bits; the mask lets the protection bit take either value. A non-frame is accepted
        // only as the start of an ID3v1 "TAG" block, which returns the count without checking what
        // follows it.
        if (quint8(file[at]) != 0xff || (b1 & 0xfe) != 0xfa) // sync, MPEG-1, Layer III
            return file.mid(at, 3) == "TAG" ? frames : -1;   // an ID3v1 tag may end it
        // The top nibble of the third byte is the bitrate index, where 11 means 192 kbit/s for
        // MPEG-1 Layer III. The next two bits are the sample rate index, where 0 means 44.1 kHz.
        if ((b2 >> 4) != 0xb || ((b2 >> 2) & 3) != 0)        // 192 kbit/s, 44.1 kHz
            return -1;
        // A Layer III frame is 144 × bitrate / sample rate bytes, truncated, plus the padding bit.
        // At 44100 Hz that is 626 bytes, or 627 when bit 1 of the third byte is set.
        at += 144 * 192000 / Rate + ((b2 >> 1) & 1);
        ++frames;
    }
    // The frames must end exactly at the file's end; a partial frame or leftover bytes give -1.
    return at == file.size() ? frames : -1;
}

// One row for each ringtone format.
void addKindRows()
{
    // Data for the tests that run once per output kind; those tests fetch only m4r.
    QTest::addColumn<bool>("m4r");
    QTest::addRow("mp3") << false;
    QTest::addRow("m4r") << true;
}

// Hidden entries are listed too, so a leftover hidden temporary file in an output folder fails the
// emptiness checks.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// initTestCase writes the shared input tracks that the other tests read. Every test that makes a
// ringtone writes into its own QTemporaryDir, so their outputs never mix.
class TestRingtoneFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tracks;
    // The generated 20-second samples, interleaved stereo, kept in memory so
    // withoutLevellingTheLoudnessStays can measure the exact span it cut without decoding a file.
    std::vector<float> m_track;

    // Inputs share one base name and differ only by extension, e.g. track("ogg") is track.ogg in
    // the shared folder.
    QString track(const QString &extension) { return m_tracks.filePath("track." + extension); }

private Q_SLOTS:
    // A failed write here fails the whole run, since every later test reads these files. All six
    // formats hold the same samples, so their results can be compared.
    void initTestCase()
    {
        QVERIFY(m_tracks.isValid());
        m_track = bedWithBurst(20.0);
        for (const char *extension : {"mp3", "m4a", "ogg", "opus", "flac", "wav"})
            QVERIFY2(writeAudio(track(extension), m_track), extension);
        // long.wav is 45 s, so a 40-second selection from 2 s to 42 s fits inside it; clicks.flac
        // feeds the true-peak test.
        QVERIFY(writeAudio(m_tracks.filePath("long.wav"), bedWithBurst(45.0)));
        QVERIFY(writeAudio(m_tracks.filePath("clicks.flac"), clicks(6.0)));
    }

    void decodesEveryFormat_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char *extension : {"mp3", "m4a", "ogg", "opus", "flac", "wav"})
            QTest::addRow("%s", extension) << QString::fromLatin1(extension);
    }
    void decodesEveryFormat()
    {
        QFETCH(QString, extension);
        // Each input must open, report the title and artist written into it, and decode to about
        // 20 s of stereo with the burst where the track put it.
        PcmSource source(track(extension));
        QVERIFY2(source.open(), qPrintable(source.errorString()));
        QCOMPARE(source.tags().title, QStringLiteral("Song"));
        QCOMPARE(source.tags().artist, QStringLiteral("Band"));
        std::vector<float> samples;
        PcmSource::Chunk chunk;
        while (source.read(chunk) == PcmSource::Read::Data)
            samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
        // The length the file states, known at the latest once it is read.
        QVERIFY2(std::abs(source.durationSeconds() - 20.0) < 0.1,
                 qPrintable(QString::number(source.durationSeconds())));
        // Frames are half the interleaved samples. With Rate at 44100, EncoderPaddingSeconds is
        // 2304 / 44100 ≈ 0.052 s, so 20.09 s passes and 19.94 s fails.
        const double seconds = double(samples.size() / 2) / Rate;
        QVERIFY2(seconds > 20.0 - 0.05 && seconds < 20.0 + 0.05 + EncoderPaddingSeconds,
                 qPrintable(QString::number(seconds)));
        // The bed's level over the half second from 2 s is the reference. The onset may sit late
        // by the encoder's leading padding but never early.
        const double onset = burstOnset(samples, rmsDb(samples, 2 * Rate, Rate / 2));
        QVERIFY2(onset > BurstStart - 0.01 && onset < BurstStart + 0.01 + EncoderPaddingSeconds,
                 qPrintable(QString::number(onset)));
    }

    void makesPhoneFiles_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("m4r");
        for (const char *extension : {"mp3", "m4a", "ogg", "opus", "flac", "wav"}) {
            QTest::addRow("%s to mp3", extension) << QString::fromLatin1(extension) << false;
            QTest::addRow("%s to m4r", extension) << QString::fromLatin1(extension) << true;
        }
    }
    void makesPhoneFiles()
    {
        QFETCH(QString, extension);
        QFETCH(bool, m4r);
        QTemporaryDir folder;
        RingtoneMaker::Request request;
        request.input = track(extension);
        request.selection.start = 10.0;
        request.selection.end = 20.0;
        request.selection.kind = m4r ? RingtoneKind::M4r : RingtoneKind::Mp3;
        request.folder = folder.path();
        std::vector<double> fractions;
        // Every progress report is recorded; the reports must never go down and must finish at
        // exactly 1.0.
        request.progress = [&](double f) { fractions.push_back(f); };
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY2(result.failure == RingtoneMaker::Failure::None, qPrintable(result.message));
        // The name comes from the input's tags, artist then title, followed by the kind's
        // extension.
        const QString name = m4r ? "Band__Song (ringtone).m4r" : "Band__Song (ringtone).mp3";
        QCOMPARE(result.path, folder.filePath(name));
        // Only the finished file may remain in the folder, with nothing else left over from
        // writing it.
        QCOMPARE(entries(folder.path()), QStringList{name});
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        QCOMPARE(fractions.back(), 1.0);

        // The output is checked as a player would see it: stream rate and channels, the tags with
        // " (ringtone)" added to the title, and a 10 s length that allows for encoder padding.
        const Discovered found = discover(result.path);
        QVERIFY(found.ok);
        QCOMPARE(found.rate, 44100u);
        QCOMPARE(found.channels, 2u);
        QCOMPARE(found.title, QStringLiteral("Song (ringtone)"));
        QCOMPARE(found.artist, QStringLiteral("Band"));
        QVERIFY2(found.seconds > 10.0 - 0.05 && found.seconds < 10.0 + 0.05 + EncoderPaddingSeconds,
                 qPrintable(QString::number(found.seconds)));
        const QByteArray bytes = bytesOf(result.path);
        if (m4r) {
            QVERIFY2(found.audioCaps.contains("mpegversion=(int)4"), qPrintable(found.audioCaps));
            // The brand is what makes GStreamer's type finder call it M4A audio.
            QVERIFY2(found.containerCaps.startsWith("audio/x-m4a"),
                     qPrintable(found.containerCaps));
            // Bytes 4 to 11 are the first box's type and its major brand: "ftyp" followed by "M4A
            // " with its trailing space.
            QCOMPARE(bytes.mid(4, 8), QByteArray("ftypM4A "));
            // The literal is split because "\xa9ART" would read A as a further hex digit of the
            // escape; the two pieces join into 0xa9 followed by "ART".
            QVERIFY(bytes.contains("\xa9nam") && bytes.contains("\xa9"
                                                                "ART"));
            // The AAC bitrate may vary, so only a band around 192 kbit/s is checked. The MP3 must
            // state exactly 192000, and constantFrames must find every frame at that rate.
            QVERIFY2(found.bitrate > 150000 && found.bitrate < 230000,
                     qPrintable(QString::number(found.bitrate)));
        } else {
            QVERIFY2(found.audioCaps.contains("mpegversion=(int)1") &&
                         found.audioCaps.contains("layer=(int)3"),
                     qPrintable(found.audioCaps));
            QCOMPARE(found.bitrate, 192000u);
            QVERIFY(constantFrames(bytes) > 0);
        }

        const std::vector<float> decoded = decodeAll(result.path);
        const Loudness loudness = measure(decoded);
        // Levelling targets -16 LUFS within 1 dB, and the true peak, measured after decoding, must
        // stay at or below -1 dBTP.
        QVERIFY2(std::abs(loudness.integrated + 16.0) <= 1.0,
                 qPrintable(QString::number(loudness.integrated)));
        QVERIFY2(loudness.truePeak <= -1.0, qPrintable(QString::number(loudness.truePeak)));

        // The fades: both ends of the content far below its middle.
        const std::vector<float> content = withoutPadding(decoded);
        // edge is Rate / 50 frames, i.e. 20 ms, and the middle reference is half a second from 4 s
        // into the trimmed content. Trimming first keeps the encoder's silence from passing for a
        // fade.
        const auto frames = std::int64_t(content.size() / 2);
        const std::int64_t edge = Rate / 50;
        const double middle = rmsDb(content, 4 * Rate, Rate / 2);
        // Each 20 ms end must be at least 30 dB below the middle; a middle of -20 dB needs the
        // ends at -50 dB or lower.
        QVERIFY2(rmsDb(content, 0, edge) <= middle - 30,
                 qPrintable(QString::number(rmsDb(content, 0, edge))));
        QVERIFY(rmsDb(content, frames - edge, edge) <= middle - 30);

        // The burst at 12 s of the track is 2 s into the ringtone.
        const double onset = burstOnset(decoded, middle);
        // The onset is searched for in the untrimmed decode, so the upper bound allows for the
        // leading padding.
        QVERIFY2(onset > 2.0 - 0.01 && onset < 2.0 + 0.01 + EncoderPaddingSeconds,
                 qPrintable(QString::number(onset)));
    }

    void withoutFadesTheEdgesStayLoud_data() { addKindRows(); }
    void withoutFadesTheEdgesStayLoud()
    {
        QFETCH(bool, m4r);
        QTemporaryDir folder;
        RingtoneMaker::Request request;
        request.input = track("flac");
        request.selection.start = 3.0;
        // A length instead of an end: 5 s from 3 s selects 3 to 8 s. With both fades at zero, the
        // 20 ms ends must stay within 30 dB of the level at 2 s, the reverse of the fade check.
        request.selection.length = 5.0;
        request.selection.fadeIn = 0;
        request.selection.fadeOut = 0;
        request.selection.kind = m4r ? RingtoneKind::M4r : RingtoneKind::Mp3;
        request.folder = folder.path();
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY2(result.failure == RingtoneMaker::Failure::None, qPrintable(result.message));
        const std::vector<float> content = withoutPadding(decodeAll(result.path));
        const auto frames = std::int64_t(content.size() / 2);
        const std::int64_t edge = Rate / 50;
        const double middle = rmsDb(content, 2 * Rate, Rate / 2);
        QVERIFY(rmsDb(content, 0, edge) > middle - 30);
        QVERIFY(rmsDb(content, frames - edge, edge) > middle - 30);
    }

    void withoutLevellingTheLoudnessStays()
    {
        QTemporaryDir folder;
        RingtoneMaker::Request request;
        request.input = track("wav");
        request.selection.start = 1.0;
        request.selection.end = 9.0;
        request.selection.fadeIn = 0;
        request.selection.fadeOut = 0;
        // With level false, the maker must report a gain of exactly 0 dB and leave the loudness
        // where the source had it.
        request.level = false;
        request.folder = folder.path();
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY2(result.failure == RingtoneMaker::Failure::None, qPrintable(result.message));
        QCOMPARE(result.gainDb, 0.0);
        // The same 1 to 9 s span taken from the source samples. Index 2 × Rate is frame Rate, 1 s
        // in, and 2 × 9 × Rate is frame 9 × Rate, 9 s in.
        const std::vector<float> bed(m_track.begin() + 2 * Rate, m_track.begin() + 2 * 9 * Rate);
        const double before = measure(bed).integrated;
        const double after = measure(decodeAll(result.path)).integrated;
        // Levelling would have raised it by 10 dB; the encoder's low-pass
        // takes a little of the white noise's top octave.
        QVERIFY2(std::abs(after - before) < 1.5,
                 qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    }

    void clicksStayUnderTheCeiling_data() { addKindRows(); }
    void clicksStayUnderTheCeiling()
    {
        QFETCH(bool, m4r);
        QTemporaryDir folder;
        RingtoneMaker::Request request;
        // clicks.flac with the default selection, for both kinds. The -1 dBTP ceiling must hold
        // after encoding and decoding, where true peak also counts peaks between samples.
        request.input = m_tracks.filePath("clicks.flac");
        request.selection.kind = m4r ? RingtoneKind::M4r : RingtoneKind::Mp3;
        request.folder = folder.path();
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY2(result.failure == RingtoneMaker::Failure::None, qPrintable(result.message));
        const Loudness loudness = measure(decodeAll(result.path));
        QVERIFY2(loudness.truePeak <= -1.0, qPrintable(QString::number(loudness.truePeak)));
    }

    void anIphoneRingtoneOfFortySeconds()
    {
        QTemporaryDir folder;
        RingtoneMaker::Request request;
        request.input = m_tracks.filePath("long.wav");
        request.selection.start = 2.0;
        request.selection.end = 42.0;
        request.selection.kind = RingtoneKind::M4r;
        // output names the file directly instead of a folder, and the result must use that path
        // exactly as given.
        request.output = folder.filePath("mine.m4r");
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY2(result.failure == RingtoneMaker::Failure::None, qPrintable(result.message));
        QCOMPARE(result.path, folder.filePath("mine.m4r"));
        // 2 to 42 s is exactly 40 s, the most an M4r selection accepts. The stated length may fall
        // short by up to 0.05 s but may never exceed 40 s, with no allowance for padding.
        const Discovered found = discover(result.path);
        QVERIFY2(found.seconds > 40.0 - 0.05 && found.seconds <= 40.0,
                 qPrintable(QString::number(found.seconds, 'f', 4)));
    }

    void refusesWhatIsNoTrack_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty with "missing" for no file
        QTest::addColumn<QString>("name");
        const QByteArray mp3 = bytesOf(track("mp3"));
        QTest::addRow("missing") << QByteArray("missing") << "none.mp3";
        QTest::addRow("empty") << QByteArray() << "empty.mp3";
        QTest::addRow("text") << QByteArray("just some words\n").repeated(100) << "words.mp3";
        // 5000 copies of one byte under a .wav name, so the extension alone cannot make it a
        // track.
        QTest::addRow("random bytes") << QByteArray(5000, '\x5a') << "noise.wav";
        // Two cuts of the valid MP3: its first 200 bytes, and its first quarter. The quarter is
        // about 5 s of the 20 s track, which ends before the 10 s start asked for.
        QTest::addRow("truncated header") << mp3.left(200) << "cut.mp3";
        QTest::addRow("truncated before the start") << mp3.left(mp3.size() / 4) << "short.mp3";
        QTest::addRow("folder") << QByteArray("folder") << "folder.mp3";
    }
    void refusesWhatIsNoTrack()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QTemporaryDir inputs;
        QTemporaryDir folder;
        const QString path = inputs.filePath(name);
        // The content column doubles as an instruction: "folder" makes a directory at the path,
        // "missing" creates nothing, and anything else is written as the file's bytes.
        if (content == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (content != "missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        RingtoneMaker::Request request;
        request.input = path;
        request.selection.start = 10.0;
        request.folder = folder.path();
        // Either an input failure or a selection failure counts, since a cut file may open but be
        // too short. In every case a message is given and the output folder stays empty.
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        QVERIFY(result.failure == RingtoneMaker::Failure::Input ||
                result.failure == RingtoneMaker::Failure::Selection);
        QVERIFY(!result.message.isEmpty());
        QVERIFY2(entries(folder.path()).isEmpty(), qPrintable(entries(folder.path()).join(',')));
    }

    void anUnwritableFolderLeavesNothing()
    {
        QTemporaryDir folder;
        // A regular file stands where the output folder should be, so writing the ringtone must
        // fail.
        const QString notAFolder = folder.filePath("file");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        RingtoneMaker::Request request;
        request.input = track("wav");
        request.folder = notAFolder;
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        // The failure must leave that file as it was: still the only entry and still empty.
        QCOMPARE(result.failure, RingtoneMaker::Failure::Output);
        QCOMPARE(entries(folder.path()), QStringList{"file"});
        QCOMPARE(QFileInfo(notAFolder).size(), 0);
    }

    void aCancelLeavesNothing()
    {
        QTemporaryDir folder;
        // Passed by pointer in request.cancel; the progress callback below sets it once progress
        // passes 0.6.
        std::atomic<bool> cancel{false};
        RingtoneMaker::Request request;
        request.input = track("flac");
        request.folder = folder.path();
        request.cancel = &cancel;
        // Cancelled while it encodes, from the progress it reports.
        request.progress = [&](double f) {
            if (f > 0.6)
                cancel = true;
        };
        const RingtoneMaker::Result result = RingtoneMaker::make(request);
        // The result must be Cancelled rather than a success, and the folder must hold no partial
        // file.
        QCOMPARE(result.failure, RingtoneMaker::Failure::Cancelled);
        QVERIFY(entries(folder.path()).isEmpty());
    }
};

// Runs the tests without a GUI application object, since nothing here draws.
QTEST_GUILESS_MAIN(TestRingtoneFiles)
#include "test_ringtonefiles.moc"
