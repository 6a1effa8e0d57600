#pragma once

#include <atomic>
#include <mutex>

class HttpClient;

// How the owner of a job on another thread ends the job's requests. A client
// is bound for as long as it runs a request of the job; cancel() then marks
// the job and cuts the request under way, and the bound client checks the
// mark while it waits, which also ends a request that is still connecting or
// between two hops of a redirect, where a cut cannot reach.
class RequestCancel
{
public:
    // Any thread.
    void cancel();
    bool requested() const { return m_requested.load(std::memory_order_acquire); }
    // Any thread: closes the connection of the request under way, if there is
    // one, without marking the job; a request still connecting runs on.
    void cut();

    // Binds client to cancel for the binding's lifetime: while bound, a cut
    // reaches the client's connection, and once a cancel is asked for, each
    // of its requests ends with an HttpError of kind Cancelled saying
    // cancelledText.
    class Binding
    {
    public:
        Binding(RequestCancel &cancel, HttpClient &client, const char *cancelledText);
        ~Binding();
        Binding(const Binding &) = delete;
        Binding &operator=(const Binding &) = delete;

    private:
        RequestCancel &m_cancel;
        HttpClient &m_client;
    };

private:
    std::atomic<bool> m_requested{false};
    std::mutex m_lock;
    HttpClient *m_client = nullptr; // the bound client; guarded by m_lock
};
