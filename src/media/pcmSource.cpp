#include "media/pcmSource.h"

#include "media/gstSupport.h"

#include <QFile>

#include <gst/app/gstappsink.h>

#include <cmath>
#include <cstring>

using namespace GstSupport;

namespace {

// decodebin finds the decoder, the rest makes every file the same samples.
constexpr char DecodeDescription[] =
    "filesrc name=src ! decodebin ! audioconvert ! audioresample ! "
    "audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2 ! "
    "appsink name=sink sync=false max-buffers=16";

// Opening reads the headers and decodes the first samples; a file that needs
// longer is not one a phone ringtone is cut from.
constexpr int OpenTimeoutMs = 15000;
// A decoder that gives nothing for this long has stopped for good.
constexpr int StallTimeoutMs = 15000;
// How often a read looks at the cancel flag and the bus while it waits.
constexpr GstClockTime PollNs = 50 * GST_MSECOND;

} // namespace

QString cancelledText()
{
    return QStringLiteral("cancelled");
}

struct PcmSource::Private
{
    QString path;
    std::unique_ptr<Pipeline> pipeline;
    ElementPtr sink;
};

PcmSource::PcmSource(const QString &path, const std::atomic<bool> *cancel)
    : d(std::make_unique<Private>()), m_cancel(cancel)
{
    d->path = path;
}

PcmSource::~PcmSource() = default;

bool PcmSource::open()
{
    if (openPipeline())
        return true;
    // Reads after a failed opening fail at once, with the opening's reason.
    d->sink.reset();
    d->pipeline.reset();
    return false;
}

bool PcmSource::openPipeline()
{
    d->pipeline = parse(DecodeDescription, &m_error);
    if (!d->pipeline)
        return false;
    ElementPtr src = d->pipeline->element("src");
    d->sink = d->pipeline->element("sink");
    if (!src || !d->sink) {
        m_error = QStringLiteral("GStreamer built no decoder");
        return false;
    }
    g_object_set(src.get(), "location", QFile::encodeName(d->path).constData(), nullptr);

    TagListPtr tags(gst_tag_list_new_empty());
    if (gst_element_set_state(d->pipeline->get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The reason is on the bus: the file does not open, or is not audio.
        MessagePtr message(gst_bus_pop_filtered(d->pipeline->bus(), GST_MESSAGE_ERROR));
        m_error = message ? errorText(message.get()) : QStringLiteral("the file cannot be opened");
        return false;
    }
    if (!waitForAsyncDone(*d->pipeline, OpenTimeoutMs, &m_error, tags.get()))
        return false;

    gchar *text = nullptr;
    if (gst_tag_list_get_string(tags.get(), GST_TAG_TITLE, &text))
        m_tags.title = QString::fromUtf8(text).trimmed();
    g_free(text);
    text = nullptr;
    if (gst_tag_list_get_string(tags.get(), GST_TAG_ARTIST, &text))
        m_tags.artist = QString::fromUtf8(text).trimmed();
    g_free(text);
    return true;
}

double PcmSource::durationSeconds()
{
    gint64 duration = -1;
    if (m_duration <= 0 && d->pipeline &&
        gst_element_query_duration(d->pipeline->get(), GST_FORMAT_TIME, &duration) && duration > 0)
        m_duration = double(duration) / GST_SECOND;
    return m_duration;
}

bool PcmSource::seek(double seconds)
{
    if (!d->pipeline || m_playing)
        return false;
    const auto position = gint64(std::llround(seconds * double(GST_SECOND)));
    if (!gst_element_seek_simple(d->pipeline->get(), GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 position))
        return false; // not seekable: the reader skips to the start instead
    if (waitForAsyncDone(*d->pipeline, OpenTimeoutMs, &m_error))
        return true;
    // The error has been taken off the bus: a read must not wait for samples.
    d->sink.reset();
    d->pipeline.reset();
    return false;
}

PcmSource::Read PcmSource::read(Chunk &chunk)
{
    chunk.samples.clear();
    if (!d->pipeline) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the file is not open");
        return Read::Failed;
    }
    if (!m_playing) {
        if (gst_element_set_state(d->pipeline->get(), GST_STATE_PLAYING) ==
            GST_STATE_CHANGE_FAILURE) {
            m_error = QStringLiteral("the file cannot be decoded");
            return Read::Failed;
        }
        m_playing = true;
    }
    GstAppSink *appsink = GST_APP_SINK(d->sink.get());
    const gint64 deadline = g_get_monotonic_time() + gint64(StallTimeoutMs) * 1000;
    for (;;) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            m_error = cancelledText();
            return Read::Failed;
        }
        if (MessagePtr message{gst_bus_pop_filtered(d->pipeline->bus(), GST_MESSAGE_ERROR)}) {
            m_error = errorText(message.get());
            return Read::Failed;
        }
        SamplePtr sample(gst_app_sink_try_pull_sample(appsink, PollNs));
        if (!sample) {
            if (gst_app_sink_is_eos(appsink))
                return Read::End;
            if (g_get_monotonic_time() > deadline) {
                m_error = QStringLiteral("the decoder stopped in the middle of the file");
                return Read::Failed;
            }
            continue;
        }
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        if (!buffer)
            continue;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            continue;
        const size_t count = map.size / sizeof(float);
        chunk.samples.resize(count - count % Channels);
        std::memcpy(chunk.samples.data(), map.data, chunk.samples.size() * sizeof(float));
        gst_buffer_unmap(buffer, &map);
        if (chunk.samples.empty())
            continue;
        // The first chunk says where the decoding stands; the rest follow it
        // without a gap, so rounding in the timestamps never shifts a frame.
        if (!m_positionKnown) {
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            m_nextFrame = GST_CLOCK_TIME_IS_VALID(pts)
                              ? std::int64_t(gst_util_uint64_scale_round(pts, Rate, GST_SECOND))
                              : 0;
            m_positionKnown = true;
        }
        chunk.firstFrame = m_nextFrame;
        m_nextFrame += chunk.frames();
        return Read::Data;
    }
}
