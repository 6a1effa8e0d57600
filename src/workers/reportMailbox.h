#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Hands calls from a worker's thread to the thread of a receiving object, in
// the order they were posted. The calls travel through a queue under a plain
// mutex and the event that wakes the receiving thread carries no data, so the
// hand-over is one that ThreadSanitizer can follow; several calls posted
// close together are delivered by one event. The receiving thread never
// waits for the lock.
class ReportMailbox final : public QObject
{
    Q_OBJECT

public:
    // Delivers on receiver's thread; receiver itself is not kept.
    explicit ReportMailbox(const QObject &receiver);

    // Any thread.
    void post(std::function<void()> call);

private:
    Q_INVOKABLE void deliver();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls; // guarded by m_mutex
    bool m_wakePending = false;                // guarded by m_mutex
};
