/*
 * Decodes a whole track once and reduces it to min/max peaks, one per framesPerPeak frames,
 * reporting as it goes: started once the expected count is known, chunk with each new run of peaks
 * and its starting index, and progress in whole percent. columnPeaks then folds a range of those
 * peaks into a fixed number of columns for drawing. A decoding failure or an overlong track
 * returns with no peaks.
 */
#include "media/waveformPeaks.h"

#include "media/pcmSource.h"

#include <algorithm>
#include <cmath>

namespace WaveformPeaks {

namespace {

// Peaks are handed out in runs of this many: a view redraws a few times a
// second, not per decoded buffer.
constexpr std::size_t ChunkPeaks = 256;

} // namespace

Result scan(const QString &path, const Reports &reports, const std::atomic<bool> *cancel,
            int peaksPerSecond)
{
    Result result;
    PcmSource source(path, cancel);
    if (!source.open()) {
        result.error = source.errorString();
        return result;
    }
    // At a rate of 44100, 100 peaks a second gives 441 frames a peak; a rate of 0 or less is taken
    // as 1, and one above the sample rate gives 1 frame a peak.
    const std::int64_t framesPerPeak = std::max(1, PcmSource::Rate / std::max(1, peaksPerSecond));
    std::int64_t expected = 0;
    // Called again after each chunk, it stays quiet until the source knows a positive duration,
    // then announces it through started once.
    auto learnLength = [&] {
        if (expected > 0)
            return;
        expected = std::int64_t(
            std::ceil(source.durationSeconds() * PcmSource::Rate / double(framesPerPeak)));
        if (expected > 0 && reports.started)
            reports.started(expected);
    };
    learnLength();

    // Low starts at 1 and high at -1 so that, for samples in -1..1, the first one sets both ends.
    Peak current{1.0f, -1.0f};
    std::int64_t inCurrent = 0;
    std::size_t reported = 0;
    int lastPercent = 0;
    auto handOut = [&](bool all) {
        // While decoding, runs go out only once ChunkPeaks have gathered; with all set, whatever
        // remains goes out, even one peak. The index passed is where the run starts in the full
        // list.
        if (result.peaks.size() - reported >= (all ? 1 : ChunkPeaks)) {
            const std::vector<Peak> run(result.peaks.begin() + std::ptrdiff_t(reported),
                                        result.peaks.end());
            if (reports.chunk)
                reports.chunk(std::int64_t(reported), run);
            reported = result.peaks.size();
        }
    };

    std::int64_t totalFrames = 0;
    PcmSource::Chunk chunk;
    for (;;) {
        const PcmSource::Read read = source.read(chunk);
        if (read == PcmSource::Read::Failed) {
            result.error = source.errorString();
            result.peaks.clear();
            return result;
        }
        if (read == PcmSource::Read::End)
            break;
        const std::int64_t frames = chunk.frames();
        totalFrames += frames;
        // The running total is checked per chunk, so a track longer than LongestTrackSeconds fails
        // as soon as it passes the limit rather than after decoding everything.
        if (totalFrames > std::int64_t(LongestTrackSeconds) * PcmSource::Rate) {
            result.error =
                QStringLiteral("the track is longer than %1 hours").arg(LongestTrackSeconds / 3600);
            result.peaks.clear();
            return result;
        }
        for (std::int64_t f = 0; f < frames; ++f) {
            for (int c = 0; c < PcmSource::Channels; ++c) {
                const float v = chunk.samples[std::size_t(f * PcmSource::Channels + c)];
                current.low = std::min(current.low, v);
                current.high = std::max(current.high, v);
            }
            if (++inCurrent == framesPerPeak) {
                result.peaks.push_back(current);
                current = Peak{1.0f, -1.0f};
                inCurrent = 0;
            }
        }
        handOut(false);
        learnLength();
        // Percent only rises and is capped at 100, since more peaks can be decoded than the
        // header's length promised.
        if (reports.progress && expected > 0) {
            const int percent = int(
                std::min<std::int64_t>(100, std::int64_t(result.peaks.size()) * 100 / expected));
            if (percent > lastPercent) {
                lastPercent = percent;
                reports.progress(percent / 100.0);
            }
        }
    }
    // The last window, shorter than framesPerPeak, still becomes a peak.
    if (inCurrent > 0)
        result.peaks.push_back(current);
    handOut(true);
    // A final 1.0 covers a track whose length was never known or whose peaks fell short of the
    // expected count.
    if (reports.progress && lastPercent < 100)
        reports.progress(1.0);
    // Checked after the final reports, so listeners see the end even for a file with no audio.
    if (totalFrames == 0) {
        result.error = QStringLiteral("the file holds no audio");
        return result;
    }
    // The decoded length is the truth; a header's estimate may be off.
    result.durationSeconds = double(totalFrames) / PcmSource::Rate;
    result.ok = true;
    return result;
}

std::vector<Peak> columnPeaks(const std::vector<Peak> &peaks, std::int64_t first, std::int64_t last,
                              int columns)
{
    std::vector<Peak> out;
    const auto size = std::int64_t(peaks.size());
    // Clamped so that first <= last <= size; an empty range or no columns gives no output.
    first = std::clamp<std::int64_t>(first, 0, size);
    last = std::clamp<std::int64_t>(last, first, size);
    if (columns <= 0 || last == first)
        return out;
    out.reserve(std::size_t(columns));
    const double span = double(last - first);
    for (int column = 0; column < columns; ++column) {
        // Columns split the range by flooring: 10 peaks into 4 columns cover 0-2, 2-5, 5-7 and
        // 7-10.
        auto from = first + std::int64_t(std::floor(span * column / columns));
        auto to = first + std::int64_t(std::floor(span * (column + 1) / columns));
        // With more columns than peaks a column would be empty; it is widened to one peak and kept
        // inside the range, so 2 peaks over 4 columns repeat each peak twice.
        to = std::max(to, from + 1);
        from = std::min(from, last - 1);
        to = std::min(to, last);
        Peak column_peak{1.0f, -1.0f};
        for (std::int64_t i = from; i < to; ++i) {
            column_peak.low = std::min(column_peak.low, peaks[std::size_t(i)].low);
            column_peak.high = std::max(column_peak.high, peaks[std::size_t(i)].high);
        }
        out.push_back(column_peak);
    }
    return out;
}

} // namespace WaveformPeaks
