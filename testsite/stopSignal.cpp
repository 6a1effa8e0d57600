/*
 * One flag guarded by a mutex, with a condition variable. raise sets the flag and wakes all
 * waiters. Both waits test the flag first, so a wait that starts after raise returns at once.
 */
#include "testsite/stopSignal.h"

void StopSignal::raise()
{
    {
        const std::lock_guard lock(m_mutex);
        m_raised = true;
    }
    m_changed.notify_all();
}

bool StopSignal::raised() const
{
    const std::lock_guard lock(m_mutex);
    return m_raised;
}

bool StopSignal::waitFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, duration, [this] { return m_raised; });
}

void StopSignal::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_raised; });
}
