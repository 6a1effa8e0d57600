/*
 * Links a job's cancel mark to the client running its request. A Binding installs an onWait that
 * throws once the mark is set, and it publishes the client under m_lock so that cut() can reach
 * it.
 */
#include "net/requestCancel.h"

#include "net/httpClient.h"

void RequestCancel::cancel()
{
    // The mark is set before the cut, so a request the cut cannot reach meets it at its next
    // onWait.
    m_requested.store(true, std::memory_order_release);
    cut();
}

void RequestCancel::cut()
{
    const std::lock_guard guard(m_lock);
    if (m_client)
        m_client->Disconnect();
}

RequestCancel::Binding::Binding(RequestCancel &cancel, HttpClient &client,
                                const char *cancelledText)
    : m_cancel(cancel), m_client(client)
{
    client.onWait = [&cancel, cancelledText] {
        if (cancel.requested())
            throw HttpError(cancelledText, 0, HttpError::Kind::Cancelled);
    };
    const std::lock_guard guard(m_cancel.m_lock);
    m_cancel.m_client = &client;
}

RequestCancel::Binding::~Binding()
{
    {
        // The client is unpublished under the lock before onWait is cleared, so no later cut
        // reaches it.
        const std::lock_guard guard(m_cancel.m_lock);
        m_cancel.m_client = nullptr;
    }
    m_client.onWait = nullptr;
}
