#include "media/ringtoneEncoder.h"

#include "media/gstSupport.h"
#include "media/mp4Brand.h"
#include "media/pcmSource.h"

#include <QFile>

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <thread>

using namespace GstSupport;

namespace {

constexpr char Mp3Description[] =
    "appsrc name=src format=time "
    "caps=audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2 ! "
    "audioconvert ! lamemp3enc target=bitrate bitrate=192 cbr=true ! "
    "id3v2mux name=mux ! filesink name=sink";
// The "fast" AAC coder is the one ffmpeg itself uses by default: half the
// time of GStreamer's default "twoloop" for no difference a phone speaker
// can play.
constexpr char M4rDescription[] =
    "appsrc name=src format=time "
    "caps=audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=2 ! "
    "audioconvert ! avenc_aac bitrate=192000 aac-coder=fast ! aacparse ! mp4mux name=mux ! "
    "filesink name=sink";

// Samples are handed over in pieces of this many frames, and no more than
// QueueLimitBytes wait in the source: memory stays flat whatever the length.
constexpr std::int64_t PieceFrames = 8192;
constexpr guint64 QueueLimitBytes = 4 * PieceFrames * PcmSource::Channels * sizeof(float);
// Encoding a ringtone takes a second or two; an encoder that takes no data or
// does not finish for this long has stopped.
constexpr gint64 StallTimeoutUs = 30 * G_USEC_PER_SEC;
constexpr GstClockTime PollNs = 20 * GST_MSECOND;

bool cancelled(const RingtoneEncoder::Job &job)
{
    return job.cancel && job.cancel->load(std::memory_order_relaxed);
}

void setTags(GstElement *mux, const MediaTags &tags)
{
    TagListPtr list(gst_tag_list_new_empty());
    if (!tags.title.isEmpty())
        gst_tag_list_add(list.get(), GST_TAG_MERGE_REPLACE, GST_TAG_TITLE,
                         tags.title.toUtf8().constData(), nullptr);
    if (!tags.artist.isEmpty())
        gst_tag_list_add(list.get(), GST_TAG_MERGE_REPLACE, GST_TAG_ARTIST,
                         tags.artist.toUtf8().constData(), nullptr);
    gst_tag_setter_merge_tags(GST_TAG_SETTER(mux), list.get(), GST_TAG_MERGE_REPLACE);
}

// An error on the bus, if one came: its text.
bool busFailed(const Pipeline &pipeline, QString *error)
{
    MessagePtr message(gst_bus_pop_filtered(pipeline.bus(), GST_MESSAGE_ERROR));
    if (!message)
        return false;
    *error = errorText(message.get());
    return true;
}

} // namespace

namespace RingtoneEncoder {

bool encode(const Job &job, QString *error)
{
    auto pipeline = parse(job.kind == RingtoneKind::M4r ? M4rDescription : Mp3Description, error);
    if (!pipeline)
        return false;
    ElementPtr src = pipeline->element("src");
    ElementPtr mux = pipeline->element("mux");
    ElementPtr sink = pipeline->element("sink");
    if (!src || !mux || !sink || !GST_IS_TAG_SETTER(mux.get())) {
        *error = QStringLiteral("GStreamer built no encoder");
        return false;
    }
    g_object_set(sink.get(), "location", QFile::encodeName(job.path).constData(), nullptr);
    setTags(mux.get(), job.tags);
    if (gst_element_set_state(pipeline->get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (!busFailed(*pipeline, error))
            *error = QStringLiteral("the encoder did not start");
        return false;
    }

    GstAppSrc *appsrc = GST_APP_SRC(src.get());
    const std::vector<float> &samples = *job.samples;
    const auto frames = std::int64_t(samples.size()) / PcmSource::Channels;
    gint64 stallDeadline = g_get_monotonic_time() + StallTimeoutUs;
    int lastPercent = -1;
    for (std::int64_t at = 0; at < frames;) {
        if (cancelled(job)) {
            *error = cancelledText();
            return false;
        }
        if (busFailed(*pipeline, error))
            return false;
        if (gst_app_src_get_current_level_bytes(appsrc) >= QueueLimitBytes) {
            if (g_get_monotonic_time() > stallDeadline) {
                *error = QStringLiteral("the encoder stopped taking samples");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const std::int64_t count = std::min(PieceFrames, frames - at);
        GstBuffer *buffer =
            gst_buffer_new_memdup(samples.data() + at * PcmSource::Channels,
                                  gsize(count * PcmSource::Channels) * sizeof(float));
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(guint64(at), GST_SECOND, PcmSource::Rate);
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale(guint64(at + count), GST_SECOND, PcmSource::Rate) -
            GST_BUFFER_PTS(buffer);
        if (gst_app_src_push_buffer(appsrc, buffer) != GST_FLOW_OK) {
            if (!busFailed(*pipeline, error))
                *error = QStringLiteral("the encoder refused the samples");
            return false;
        }
        at += count;
        stallDeadline = g_get_monotonic_time() + StallTimeoutUs;
        const int percent = int(at * 100 / frames);
        if (job.progress && percent != lastPercent) {
            lastPercent = percent;
            job.progress(percent / 100.0);
        }
    }
    gst_app_src_end_of_stream(appsrc);

    // The muxer finishes the file (the mp4 index, the mp3's tags) before the
    // end reaches the bus.
    const gint64 deadline = g_get_monotonic_time() + StallTimeoutUs;
    for (;;) {
        if (cancelled(job)) {
            *error = cancelledText();
            return false;
        }
        if (g_get_monotonic_time() > deadline) {
            *error = QStringLiteral("the encoder did not finish");
            return false;
        }
        MessagePtr message(gst_bus_timed_pop_filtered(
            pipeline->bus(), PollNs, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            *error = errorText(message.get());
            return false;
        }
        break;
    }
    pipeline.reset(); // closes the file before its brand is rewritten
    if (job.kind == RingtoneKind::M4r)
        return Mp4Brand::markAsItunesAudio(job.path, error);
    return true;
}

} // namespace RingtoneEncoder
