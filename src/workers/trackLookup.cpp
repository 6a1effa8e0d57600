/*
 * Looks up one track's file address on a thread of its own. execute builds a client with the
 * common set-up, binds it to m_cancel for as long as the client lives, and resolves the track
 * page; any thrown error becomes a PageUnavailable outcome carrying its reason. The outcome is
 * stored, done is published, and only then is onDone posted through the mailbox to uiContext's
 * thread, or called on the lookup's thread when there is no mailbox.
 */
#include "workers/trackLookup.h"

#include "net/clientSetup.h"
#include "workers/reportMailbox.h"

#include <exception>

namespace {

constexpr char LookupCancelled[] = "The track's lookup was cancelled";

} // namespace

TrackLookup::TrackLookup(TrackLookupRequest request, QObject *uiContext)
    : m_request(std::move(request))
{
    if (uiContext)
        m_mailbox = std::make_unique<ReportMailbox>(*uiContext);
}

TrackLookup::~TrackLookup()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void TrackLookup::start()
{
    // A thread is started at most once: a second start, or one after the work has finished, does
    // nothing.
    if (m_thread.joinable() || done())
        return;
    m_thread = std::thread([this] { execute(); });
}

void TrackLookup::cancel()
{
    m_cancel.cancel();
}

void TrackLookup::execute()
{
    LinkResolution::Resolution outcome;
    try {
        HttpClient client;
        ApplyCommonSetup(client, m_request.proxy);
        const RequestCancel::Binding bound(m_cancel, client, LookupCancelled);
        outcome = LinkResolution::resolveExplained(client, m_request.trackPage, m_request.format);
    } catch (const HttpError &error) {
        outcome = {{}, LinkResolution::Resolution::Failure::PageUnavailable, error.reason()};
    } catch (const std::exception &error) {
        outcome = {{},
                   LinkResolution::Resolution::Failure::PageUnavailable,
                   QString::fromUtf8(error.what())};
    }
    // A cancel is nobody's failure: no address, and nothing to tell.
    m_outcome = m_cancel.requested() ? LinkResolution::Resolution{} : std::move(outcome);
    // The release pairs with the acquire in done(), so a thread that sees done also sees the
    // m_outcome written just before.
    m_done.store(true, std::memory_order_release);
    if (!onDone)
        return;
    try {
        // post takes its own copy of onDone, so the call reaches uiContext's thread even though it
        // is made after the lookup's work has ended.
        if (m_mailbox)
            m_mailbox->post(onDone);
        else
            onDone();
    } catch (...) {
        // Nothing leaves the thread.
    }
}
