#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Raised once when a server shuts down; lets slow and stalled responses give
// up their waits at once instead of holding the shutdown back.
class StopSignal
{
public:
    void raise();
    bool raised() const;
    // Waits up to duration; returns whether the signal was raised.
    bool waitFor(std::chrono::milliseconds duration);
    void wait();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};
