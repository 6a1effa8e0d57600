#pragma once

#include <QString>

#include <gst/gst.h>

#include <memory>

// What every GStreamer pipeline of the media library shares: the library's
// one-time start, owners for its reference-counted objects, and the words of
// its errors.
namespace GstSupport {

// Starts GStreamer once per process; false (with why) when it cannot start.
bool ensureStarted(QString *error);

struct ObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
struct MessageUnref
{
    void operator()(GstMessage *message) const
    {
        if (message)
            gst_message_unref(message);
    }
};
struct SampleUnref
{
    void operator()(GstSample *sample) const
    {
        if (sample)
            gst_sample_unref(sample);
    }
};
struct TagListUnref
{
    void operator()(GstTagList *tags) const
    {
        if (tags)
            gst_tag_list_unref(tags);
    }
};

using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using TagListPtr = std::unique_ptr<GstTagList, TagListUnref>;

// A pipeline that is stopped (state NULL) before its last reference goes, as
// GStreamer requires.
class Pipeline
{
public:
    Pipeline() = default;
    explicit Pipeline(GstElement *pipeline);
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    GstElement *get() const { return m_pipeline.get(); }
    explicit operator bool() const { return bool(m_pipeline); }
    // The element of that name, or null (a new reference).
    ElementPtr element(const char *name) const;
    GstBus *bus() const { return m_bus.get(); }

private:
    ElementPtr m_pipeline;
    BusPtr m_bus;
};

// Builds a pipeline from a description; null with error set when it cannot.
std::unique_ptr<Pipeline> parse(const char *description, QString *error);

// The text of an error message on the bus, with the element that sent it.
QString errorText(GstMessage *message);

// Waits, at most timeoutMs, for the pipeline to reach its pending state;
// false with error set on an error message or when the time runs out. The
// tags posted meanwhile are merged into tags when it is given.
bool waitForAsyncDone(const Pipeline &pipeline, int timeoutMs, QString *error,
                      GstTagList *tags = nullptr);

// Merges the tags of a tag message into tags.
void mergeTags(GstMessage *message, GstTagList *tags);

} // namespace GstSupport
