/*
 * Wraps the GStreamer calls the media pipelines share: a one-time start per process that also
 * reranks the mp3 decoders, building an owning Pipeline from a launch description, and a bounded
 * wait on the bus for a state change. ensureStarted must succeed before any other GStreamer call,
 * and parse calls it itself. Error text comes from error messages on the bus. Tag messages seen
 * during the wait are merged into the caller's list.
 */
#include "media/gstSupport.h"

#include <algorithm>
#include <mutex>

namespace GstSupport {

namespace {

// decodebin picks among decoders of equal rank by name, which makes libav's
// mp3 decoder win; mpg123's decodes the same frames with about 40% less CPU,
// which is most of the time a waveform or a cut takes.
void preferFasterMp3Decoder()
{
    GstRegistry *registry = gst_registry_get();
    GstPluginFeature *mpg123 = gst_registry_lookup_feature(registry, "mpg123audiodec");
    if (!mpg123)
        return;
    if (GstPluginFeature *libav = gst_registry_lookup_feature(registry, "avdec_mp3")) {
        // Raises mpg123 to one above libav's rank and never lowers it: with both at rank 256,
        // mpg123 becomes 257.
        gst_plugin_feature_set_rank(mpg123, std::max(gst_plugin_feature_get_rank(mpg123),
                                                     gst_plugin_feature_get_rank(libav) + 1));
        // Registry lookups return new references, which are released here.
        gst_object_unref(libav);
    }
    gst_object_unref(mpg123);
}

} // namespace

bool ensureStarted(QString *error)
{
    // call_once makes concurrent first callers wait for a single start; later calls reuse the
    // stored result and reason.
    static std::once_flag once;
    static bool started = false;
    static QString failure;
    std::call_once(once, [] {
        GError *gerror = nullptr;
        started = gst_init_check(nullptr, nullptr, &gerror);
        if (started)
            preferFasterMp3Decoder();
        if (!started) {
            failure = gerror ? QString::fromUtf8(gerror->message)
                             : QStringLiteral("GStreamer could not start");
            g_clear_error(&gerror);
        }
    });
    // error is left untouched on success.
    if (!started && error)
        *error = failure;
    return started;
}

Pipeline::Pipeline(GstElement *pipeline)
    : m_pipeline(pipeline), m_bus(pipeline ? gst_element_get_bus(pipeline) : nullptr)
{
}

Pipeline::~Pipeline()
{
    // Set to NULL in the body, before the member owners release the bus and then the pipeline.
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
}

ElementPtr Pipeline::element(const char *name) const
{
    if (!m_pipeline || !GST_IS_BIN(m_pipeline.get()))
        return nullptr;
    return ElementPtr(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), name));
}

std::unique_ptr<Pipeline> parse(const char *description, QString *error)
{
    if (!ensureStarted(error))
        return nullptr;
    GError *gerror = nullptr;
    GstElement *element = gst_parse_launch(description, &gerror);
    // gst_parse_launch can return an element together with an error (a partly built pipeline), so
    // the error is checked first and any such element is released.
    if (gerror) {
        // A missing element: the plugin package is not installed.
        if (error)
            *error = QStringLiteral("GStreamer cannot build \"%1\": %2")
                         .arg(QString::fromUtf8(description), QString::fromUtf8(gerror->message));
        g_clear_error(&gerror);
        if (element)
            gst_object_unref(element);
        return nullptr;
    }
    // The launched element is a floating reference; ref_sink turns it into the one reference
    // Pipeline owns.
    if (element)
        gst_object_ref_sink(element);
    auto pipeline = std::make_unique<Pipeline>(element);
    // A null element or a missing bus is refused; the unique_ptr then releases whatever was built.
    if (!pipeline->get() || !pipeline->bus()) {
        if (error)
            *error = QStringLiteral("GStreamer built no pipeline");
        return nullptr;
    }
    return pipeline;
}

QString errorText(GstMessage *message)
{
    GError *gerror = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &gerror, &debug);
    QString text = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unknown error");
    g_clear_error(&gerror);
    g_free(debug);
    return text;
}

void mergeTags(GstMessage *message, GstTagList *tags)
{
    GstTagList *found = nullptr;
    gst_message_parse_tag(message, &found);
    if (found) {
        // Keep the first value of each tag: the container's, before a stream's.
        gst_tag_list_insert(tags, found, GST_TAG_MERGE_KEEP);
        gst_tag_list_unref(found);
    }
}

bool waitForAsyncDone(const Pipeline &pipeline, int timeoutMs, QString *error, GstTagList *tags)
{
    // Deadline in microseconds on the monotonic clock; the time left is recomputed on each pass,
    // so tag messages do not lengthen the wait.
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) {
            if (error)
                *error = QStringLiteral("the file took too long to open");
            return false;
        }
        MessagePtr message(
            gst_bus_timed_pop_filtered(pipeline.bus(), GstClockTime(left) * 1000,
                                       GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR |
                                                      GST_MESSAGE_EOS | GST_MESSAGE_TAG)));
        // A pop that times out returns null; the next pass then finds no time left and fails.
        if (!message)
            continue;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_TAG:
            if (tags)
                mergeTags(message.get(), tags);
            break;
        case GST_MESSAGE_ERROR:
            if (error)
                *error = errorText(message.get());
            return false;
        case GST_MESSAGE_EOS:
            // Nothing decodable before the end: the caller finds no samples.
            return true;
        default:
            // ASYNC_DONE also comes from child elements; only the one sent by the pipeline itself
            // means the whole pipeline has reached its state.
            if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(pipeline.get()))
                return true;
        }
    }
}

} // namespace GstSupport
