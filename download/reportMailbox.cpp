/*
 * Carries calls posted from any thread to the receiver's thread, where they run in posting order;
 * a burst of posts between two deliveries costs one queued event.
 */
#include "download/reportMailbox.h"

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
        const std::lock_guard lock(m_mutex);
        calls.swap(m_calls);
        // Cleared under the same lock as the swap, so a post made while these calls run schedules
        // a fresh delivery.
        m_wakePending = false;
    }
    for (const std::function<void()> &call : calls)
        call();
}
