#pragma once

#include "media/mediaTags.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Any audio file GStreamer can read, decoded to interleaved float samples at
// Rate frames per second in Channels channels, chunk by chunk. Every wait is
// bounded: a file that does not open, decode or advance in time is an error,
// never a hang. Used on one thread at a time; cancel may be set from another.
class PcmSource
{
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    explicit PcmSource(const QString &path, const std::atomic<bool> *cancel = nullptr);
    ~PcmSource();
    PcmSource(const PcmSource &) = delete;
    PcmSource &operator=(const PcmSource &) = delete;

    // Opens the file up to its first decoded samples: false, with
    // errorString(), for a missing, empty, truncated or non-audio file.
    bool open();
    // The track's length in seconds as the file states it; 0 while unknown.
    // Some files (an mp3 without a header that counts its frames) tell it
    // only once a few seconds have been read.
    double durationSeconds();
    // The tags found while opening.
    const MediaTags &tags() const { return m_tags; }

    // Moves to seconds before the first read(); the chunks then start there or
    // a little before it (their frame numbers say where). False when the file
    // cannot seek (reads start at the beginning) or failed meanwhile (reads
    // fail with errorString()).
    bool seek(double seconds);

    struct Chunk
    {
        std::int64_t firstFrame = 0; // counted from the start of the track
        std::vector<float> samples;  // interleaved, Channels per frame
        std::int64_t frames() const { return std::int64_t(samples.size()) / Channels; }
    };
    enum class Read
    {
        Data,
        End,
        Failed, // errorString() says why; also when cancelled
    };
    // The next chunk of decoded samples.
    Read read(Chunk &chunk);

    QString errorString() const { return m_error; }

private:
    bool openPipeline();

    struct Private;
    std::unique_ptr<Private> d;
    const std::atomic<bool> *m_cancel;
    double m_duration = 0;
    MediaTags m_tags;
    QString m_error;
    bool m_playing = false;
    bool m_positionKnown = false;
    std::int64_t m_nextFrame = 0;
};

// The text a cancelled operation fails with.
QString cancelledText();
