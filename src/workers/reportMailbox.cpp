#include "workers/reportMailbox.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

ReportMailbox::ReportMailbox(const QObject &receiver)
{
    moveToThread(receiver.thread());
}

void ReportMailbox::post(std::function<void()> call)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        wake = !std::exchange(m_wakePending, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void ReportMailbox::deliver()
{
    std::deque<std::function<void()>> calls;
    {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            // The worker is adding a call this very moment. Its thread may be
            // of lower priority, so the receiving thread comes back later
            // rather than wait for it.
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
            return;
        }
        calls.swap(m_calls);
        m_wakePending = false;
    }
    for (const std::function<void()> &call : calls)
        call();
}
