#pragma once

#include "net/httpClient.h"
#include "net/requestCancel.h"
#include "rules/site/linkResolution.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QObject;
class ReportMailbox;

// What to look up: a track page on the site, the format whose file is
// wanted, and the proxy decided on the UI thread.
struct TrackLookupRequest
{
    QString trackPage;
    RingtoneFormat format = RingtoneFormat::Mp3;
    std::optional<HttpProxy> proxy;
};

// The file address of one track, looked up on a thread of its own: its track
// page fetched by a client with the common set-up, and turned into the
// file's address in the format asked for. The thread that waits for the
// answer stays free meanwhile, and a cancel ends the request under way at
// once, also one that is still connecting or waiting for a silent server.
class TrackLookup final
{
public:
    // onDone is delivered on uiContext's thread, which must be the one that
    // destroys the lookup; without uiContext it runs on the lookup's thread.
    TrackLookup(TrackLookupRequest request, QObject *uiContext);
    // Cancels and waits for the thread.
    ~TrackLookup();
    TrackLookup(const TrackLookup &) = delete;
    TrackLookup &operator=(const TrackLookup &) = delete;

    // Runs once the outcome is final: after the thread's work, before it ends.
    std::function<void()> onDone;

    void start();
    // Any thread.
    void cancel();
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // Valid once done. After a cancel, no address and no failure.
    const LinkResolution::Resolution &outcome() const { return m_outcome; }
    bool cancelled() const { return m_cancel.requested(); }

private:
    void execute();

    TrackLookupRequest m_request;
    std::unique_ptr<ReportMailbox> m_mailbox; // to uiContext's thread; none without one
    LinkResolution::Resolution m_outcome;     // the thread's until done
    std::atomic<bool> m_done{false};
    RequestCancel m_cancel;
    std::thread m_thread;
};
