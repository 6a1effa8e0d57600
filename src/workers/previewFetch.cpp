/*
 * Fetches an audio preview on a worker thread and streams it to a PreviewSink. execute first finds
 * the file's address, either given directly or resolved from the track page through the proxy,
 * then fetchFile downloads it through a Forwarder that passes each chunk on and refuses anything
 * past MaxBytes. Each sink call goes through report, which queues it on uiContext through a
 * ReportMailbox or makes it on the spot. A delivery does nothing once cancel has been called, even
 * when it was queued before the cancel.
 */
#include "workers/previewFetch.h"

#include "net/clientSetup.h"
#include "workers/reportMailbox.h"
#include "workers/threadPriority.h"

#include <QIODevice>

// Hands each piece of the body on as it arrives and refuses the piece that
// would take the file past MaxBytes, which fails the request.
class PreviewFetch::Forwarder final : public QIODevice
{
public:
    // A QIODevice accepts writes only when it is open for writing, so the device opens itself
    // here.
    explicit Forwarder(PreviewFetch &fetch) : m_fetch(fetch) { open(QIODevice::WriteOnly); }

    // Called as each response begins: one that announces more than the limit
    // is refused at its first byte.
    void expect(std::int64_t announced)
    {
        // The count restarts with each response, so bytes of an earlier response do not count
        // toward the limit of this one.
        m_announcedTooLarge = announced > MaxBytes;
        m_received = 0;
    }
    bool overflowed() const { return m_overflowed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // For example, with 100 bytes left below MaxBytes, a 150-byte chunk is refused whole, and
        // none of it is forwarded.
        if (m_announcedTooLarge || m_received + size > MaxBytes) {
            m_overflowed = true;
            return -1;
        }
        m_received += size;
        // The chunk is copied, because data is only valid during this call and the delivery may
        // run later on another thread.
        m_fetch.report(
            [chunk = QByteArray(data, size)](PreviewSink &sink) { sink.previewData(chunk); });
        return size;
    }

private:
    PreviewFetch &m_fetch;
    std::int64_t m_received = 0;
    bool m_announcedTooLarge = false;
    bool m_overflowed = false;
};

namespace {

constexpr char PreviewStopped[] = "The preview was stopped";

} // namespace

PreviewFetch::PreviewFetch(PreviewRequest request, QObject *uiContext, PreviewSink *sink)
    : m_request(std::move(request)), m_sink(sink)
{
    if (uiContext)
        m_mailbox = std::make_unique<ReportMailbox>(*uiContext);
}

PreviewFetch::~PreviewFetch()
{
    // Cancelling first ends a running transfer, so the join that follows does not wait for the
    // whole file.
    cancel();
    wait();
}

void PreviewFetch::start()
{
    // A fetch that has already ended, or whose thread is running, is not started again.
    if (m_thread.joinable() || done())
        return;
    m_thread = std::thread([this] {
        lowerCurrentThreadPriority();
        execute();
    });
}

void PreviewFetch::cancel()
{
    m_cancelled->store(true, std::memory_order_release);
    m_requests.cancel();
}

void PreviewFetch::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PreviewFetch::report(std::function<void(PreviewSink &)> call)
{
    if (!m_sink)
        return;
    // The delivery captures the sink pointer and the flag's handle instead of this, and it checks
    // the flag when it runs, not when it was posted.
    auto deliver = [sink = m_sink, cancelled = m_cancelled, call = std::move(call)] {
        if (!cancelled->load(std::memory_order_acquire))
            call(*sink);
    };
    if (m_mailbox)
        m_mailbox->post(std::move(deliver));
    else
        deliver();
}

void PreviewFetch::execute()
{
    try {
        if (const std::optional<QString> url = resolve(); url && !m_cancelled->load())
            fetchFile(*url);
    } catch (...) {
        // Any exception that escapes resolution or the transfer ends as a Transfer failure with no
        // detail.
        report([](PreviewSink &sink) { sink.previewFailed(PreviewFailure::Transfer, {}); });
    }
    m_done.store(true, std::memory_order_release);
    // onDone is only ever posted through the mailbox; without a uiContext it is not called.
    if (onDone && m_mailbox) {
        try {
            m_mailbox->post(onDone);
        } catch (...) {
            // Nothing leaves the thread.
        }
    }
}

std::optional<QString> PreviewFetch::resolve()
{
    if (!m_request.fileUrl.isEmpty())
        return m_request.fileUrl;
    HttpClient client;
    ApplyCommonSetup(client, m_request.proxy);
    LinkResolution::Resolution found;
    {
        const RequestCancel::Binding bound(m_requests, client, PreviewStopped);
        found = LinkResolution::resolveExplained(client, m_request.trackPage, m_request.format);
    }
    // After a cancel the outcome is not reported and no file is fetched.
    if (m_cancelled->load(std::memory_order_acquire))
        return std::nullopt;
    using Failure = LinkResolution::Resolution::Failure;
    if (found.failure != Failure::None) {
        // Only a missing audio link keeps its own kind; every other resolution failure becomes
        // PageUnavailable.
        const PreviewFailure failure = found.failure == Failure::NoAudioLink
                                           ? PreviewFailure::NoAudioLink
                                           : PreviewFailure::PageUnavailable;
        report([failure](PreviewSink &sink) { sink.previewFailed(failure, QString()); });
        return std::nullopt;
    }
    return found.url;
}

void PreviewFetch::fetchFile(const QString &url)
{
    // The track page's client took the proxy and the site's set-up; the file
    // comes the way a download's does.
    HttpClient client;
    ApplyDownloadSetup(client);
    Forwarder forwarder(*this);
    // The lambda holds a reference to forwarder, which stays valid because the client, and with it
    // the callback, goes before forwarder at the end of this function.
    client.onWorkBegin = [&forwarder](std::int64_t announced) { forwarder.expect(announced); };
    try {
        {
            const RequestCancel::Binding bound(m_requests, client, PreviewStopped);
            client.get(url, forwarder);
        }
        // Finished is reported only after get has returned and the binding is released.
        report([](PreviewSink &sink) { sink.previewFinished(); });
    } catch (const HttpError &error) {
        // A refused write comes back as an HttpError, so the overflow flag is checked first to
        // report TooLarge rather than a transfer error.
        if (forwarder.overflowed()) {
            report([](PreviewSink &sink) { sink.previewFailed(PreviewFailure::TooLarge, {}); });
            return;
        }
        // A positive status means the server did answer; otherwise the exception's own text is the
        // detail.
        const QString detail = error.status() > 0
                                   ? QStringLiteral("the server answered %1").arg(error.status())
                                   : QString::fromUtf8(error.what());
        report(
            [detail](PreviewSink &sink) { sink.previewFailed(PreviewFailure::Transfer, detail); });
    }
}
