#pragma once

// Test audio made on the spot with GStreamer: a quiet noise bed with a loud
// tone burst at a known time, in the formats people keep their music in; and
// the outside views of a file: GStreamer's discoverer, the raw bytes, and a
// decoding to samples.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace AudioFixtures {

constexpr int Rate = 44100;
// The burst: a 1 kHz tone from BurstStart for BurstLength seconds.
constexpr double BurstStart = 12.0;
constexpr double BurstLength = 0.5;
constexpr double BurstAmplitude = 0.5;
// The bed: white noise at this RMS (about -32 dBFS), so every stretch has a
// loudness to measure and levelling has to raise it.
constexpr double BedRms = 0.025;

// Interleaved stereo of seconds: the bed, and the burst when it falls inside.
inline std::vector<float> bedWithBurst(double seconds)
{
    const auto frames = std::int64_t(seconds * Rate);
    std::vector<float> samples(std::size_t(frames * 2));
    std::mt19937 random(19);
    std::normal_distribution<float> noise(0.0f, float(BedRms));
    const auto burstFirst = std::int64_t(BurstStart * Rate);
    const auto burstEnd = std::int64_t((BurstStart + BurstLength) * Rate);
    for (std::int64_t f = 0; f < frames; ++f) {
        float value = noise(random);
        if (f >= burstFirst && f < burstEnd)
            value += float(BurstAmplitude * std::sin(2 * M_PI * 1000.0 * double(f) / Rate));
        samples[std::size_t(2 * f)] = value;
        samples[std::size_t(2 * f + 1)] = value;
    }
    return samples;
}

// Interleaved stereo of seconds: single-sample clicks of amplitude 0.9 four
// times a second over a faint bed. Far louder at their peaks than on
// average, their loudness cannot be raised to the target: the true peak
// ceiling holds it; and a lossy encoder rings around each click.
inline std::vector<float> clicks(double seconds)
{
    const auto frames = std::int64_t(seconds * Rate);
    std::vector<float> samples(std::size_t(frames * 2));
    std::mt19937 random(17);
    std::normal_distribution<float> noise(0.0f, 0.001f);
    for (std::int64_t f = 0; f < frames; ++f) {
        const float value = (f % (Rate / 4) == Rate / 8) ? 0.9f : noise(random);
        samples[std::size_t(2 * f)] = value;
        samples[std::size_t(2 * f + 1)] = value;
    }
    return samples;
}

// The encoding part of a pipeline for a file extension.
inline QByteArray encoderFor(const QString &extension)
{
    if (extension == u"mp3")
        return "lamemp3enc target=bitrate bitrate=160 ! id3v2mux";
    if (extension == u"m4a")
        return "avenc_aac bitrate=160000 ! mp4mux";
    if (extension == u"ogg")
        return "vorbisenc ! oggmux";
    if (extension == u"opus") // Opus runs at 48 kHz: the decoder's output is resampled
        return "audioresample ! opusenc bitrate=128000 ! oggmux";
    if (extension == u"flac")
        return "flacenc";
    return "wavenc";
}

// Writes samples to path, encoded by its extension, with a title and artist.
inline bool writeAudio(const QString &path, const std::vector<float> &samples,
                       const QString &title = QStringLiteral("Song"),
                       const QString &artist = QStringLiteral("Band"))
{
    gst_init(nullptr, nullptr);
    const QByteArray description =
        "appsrc name=src format=time "
        "caps=audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2 ! audioconvert ! "
        "taginject name=tags ! " +
        encoderFor(path.section(u'.', -1)) + " ! filesink name=sink";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (error) {
        g_clear_error(&error);
        return false;
    }
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // Set as a property, not in the launch line, so that a title with spaces
    // or commas stays one value.
    GstElement *tagger = gst_bin_get_by_name(GST_BIN(pipeline), "tags");
    const QByteArray tags = "title=\"" + title.toUtf8() + "\",artist=\"" + artist.toUtf8() + "\"";
    g_object_set(tagger, "tags", tags.constData(), nullptr);
    gst_object_unref(tagger);
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBuffer *buffer = gst_buffer_new_memdup(samples.data(), samples.size() * sizeof(float));
    GST_BUFFER_PTS(buffer) = 0;
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return ok;
}

// What GStreamer's discoverer says of a file.
struct Discovered
{
    bool ok = false;
    double seconds = 0;
    QString containerCaps;
    QString audioCaps;
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bitrate = 0;
    QString title;
    QString artist;
};

inline Discovered discover(const QString &path)
{
    Discovered found;
    gst_init(nullptr, nullptr);
    GstDiscoverer *discoverer = gst_discoverer_new(20 * GST_SECOND, nullptr);
    if (!discoverer)
        return found;
    gchar *uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        found.ok = true;
        found.seconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GstDiscovererStreamInfo *top = gst_discoverer_info_get_stream_info(info);
        if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top)) {
            GstCaps *caps = gst_discoverer_stream_info_get_caps(top);
            gchar *text = gst_caps_to_string(caps);
            found.containerCaps = QString::fromUtf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        if (top)
            gst_discoverer_stream_info_unref(top);
        GList *audio = gst_discoverer_info_get_audio_streams(info);
        if (audio) {
            auto *stream = GST_DISCOVERER_AUDIO_INFO(audio->data);
            found.rate = gst_discoverer_audio_info_get_sample_rate(stream);
            found.channels = gst_discoverer_audio_info_get_channels(stream);
            found.bitrate = gst_discoverer_audio_info_get_bitrate(stream);
            GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(stream));
            gchar *text = gst_caps_to_string(caps);
            found.audioCaps = QString::fromUtf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(audio);
        if (const GstTagList *tags = gst_discoverer_info_get_tags(info)) {
            gchar *text = nullptr;
            if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &text))
                found.title = QString::fromUtf8(text);
            g_free(text);
            text = nullptr;
            if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &text))
                found.artist = QString::fromUtf8(text);
            g_free(text);
        }
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return found;
}

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RMS in dBFS of frames [first, first + count) of interleaved stereo.
inline double rmsDb(const std::vector<float> &samples, std::int64_t first, std::int64_t count)
{
    double sum = 0;
    for (std::int64_t i = first * 2; i < (first + count) * 2; ++i)
        sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
    return 10 * std::log10(sum / double(count * 2) + 1e-20);
}

// Where the burst starts in decoded audio, in seconds: the first 5 ms window
// at 20 dB over the bed.
inline double burstOnset(const std::vector<float> &samples, double bedDb)
{
    const std::int64_t window = Rate / 200;
    const auto frames = std::int64_t(samples.size() / 2);
    for (std::int64_t f = 0; f + window <= frames; f += window / 5) {
        if (rmsDb(samples, f, window) > bedDb + 20)
            return double(f + window / 2) / Rate;
    }
    return -1;
}

} // namespace AudioFixtures
