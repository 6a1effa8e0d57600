#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The lowest and highest sample of a stretch of audio, both channels
// together, in -1..1.
struct Peak
{
    float low = 0;
    float high = 0;
};

// The waveform of a whole track as peaks at a fixed resolution, computed once
// on a worker thread; a view draws its columns from them at any zoom
// (columnPeaks) without decoding again.
namespace WaveformPeaks {

// Peaks per second of audio: fine enough for a view of a few seconds, and
// 60 000 peaks (480 kB) for a ten-minute track.
inline constexpr int DefaultPeaksPerSecond = 100;
// A longer file is refused rather than held: no one cuts a ringtone from it,
// and its peaks would grow without bound.
inline constexpr double LongestTrackSeconds = 3 * 3600.0;

struct Reports
{
    // The total, in peaks, once the file tells the track's length: before
    // the first chunk, or for some files (an mp3 without a frame count)
    // after a few chunks; never when the file does not tell.
    std::function<void(std::int64_t expectedPeaks)> started;
    // Each new run of peaks, in order; firstPeak counts from the start.
    std::function<void(std::int64_t firstPeak, const std::vector<Peak> &peaks)> chunk;
    // Progress in 0..1, called when it moves by a percent or more.
    std::function<void(double fraction)> progress;
};

struct Result
{
    bool ok = false;
    QString error;           // when not ok: why, or cancelledText()
    std::vector<Peak> peaks; // all of them, also handed out in chunks
    double durationSeconds = 0;
};

// Decodes path and reports its peaks as they come. cancel, when set from
// another thread, ends it within a read (tens of milliseconds).
Result scan(const QString &path, const Reports &reports, const std::atomic<bool> *cancel,
            int peaksPerSecond = DefaultPeaksPerSecond);

// columns peaks for a view of peaks[first, last): each column holds the low
// and high of the peaks it covers; a column between two peaks (zoomed in
// past the resolution) takes the peak under it.
std::vector<Peak> columnPeaks(const std::vector<Peak> &peaks, std::int64_t first, std::int64_t last,
                              int columns);

} // namespace WaveformPeaks
