#pragma once

#include "net/httpClient.h"
#include "net/requestCancel.h"
#include "rules/site/linkResolution.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QObject;
class ReportMailbox;

// Why a preview's audio did not arrive.
enum class PreviewFailure
{
    PageUnavailable, // the track page could not be fetched, or would leave the site
    NoAudioLink,     // the track page names no audio file
    TooLarge,        // the file is larger than PreviewFetch::MaxBytes
    Transfer,        // the file could not be fetched: no connection, an error status, a cut
};

// Where a preview fetch reports, on the thread of its uiContext and in order:
// chunks of the file as they arrive, then exactly one of finished or failed.
class PreviewSink
{
public:
    virtual ~PreviewSink() = default;
    virtual void previewData(const QByteArray &chunk) = 0;
    virtual void previewFinished() = 0;
    // detail: what went wrong, for the user; may be empty.
    virtual void previewFailed(PreviewFailure failure, const QString &detail) = 0;
};

// What to fetch for a preview.
struct PreviewRequest
{
    // The track page on the site, resolved in format the way a download
    // resolves it; or, when fileUrl is set, nothing to resolve.
    QString trackPage;
    QString fileUrl;
    RingtoneFormat format = RingtoneFormat::Mp3;
    // For the track page, decided on the UI thread; the file itself is
    // fetched as a download fetches it, straight from its server.
    std::optional<HttpProxy> proxy;
};

// One preview's audio on a thread of its own: the track page resolved, then
// the file streamed in chunks to the sink, never more than MaxBytes of it.
// Nothing is written to disk.
class PreviewFetch final
{
public:
    static constexpr std::int64_t MaxBytes = 16 * 1024 * 1024;

    // The reports are delivered on uiContext's thread, which must be the one
    // that destroys the fetch; sink outlives the fetch. Without uiContext
    // the reports are made on the fetch's own thread.
    PreviewFetch(PreviewRequest request, QObject *uiContext, PreviewSink *sink);
    // Cancels and waits for the thread.
    ~PreviewFetch();
    PreviewFetch(const PreviewFetch &) = delete;
    PreviewFetch &operator=(const PreviewFetch &) = delete;

    // Runs on uiContext's thread once the thread has ended, after every
    // report; the fetch may be destroyed from there only by a later call.
    std::function<void()> onDone;

    void start();
    // From the UI thread: no report is delivered from now on, and the request
    // under way ends promptly.
    void cancel();
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // Returns when the thread has ended.
    void wait();

private:
    class Forwarder;

    void execute();
    // The file address, or nothing once a failure has been reported.
    std::optional<QString> resolve();
    void fetchFile(const QString &url);
    void report(std::function<void(PreviewSink &)> call);

    PreviewRequest m_request;
    PreviewSink *m_sink;
    std::unique_ptr<ReportMailbox> m_mailbox; // to uiContext's thread; none without one
    // Shared with the reports in flight, so a cancel also stops those queued already.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_done{false};
    RequestCancel m_requests; // reaches the request under way
    std::thread m_thread;
};
