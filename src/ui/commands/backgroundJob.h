#pragma once

#include <atomic>
#include <functional>
#include <thread>

// One piece of work on a thread of its own, with a cancel flag it reads.
// Starting again cancels and ends the work before; the destructor does the
// same, so the work never outlives its owner and may report to it.
class BackgroundJob
{
public:
    using Work = std::function<void(const std::atomic<bool> &cancelled)>;

    BackgroundJob() = default;
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    void start(Work work);
    // Asks the work to end; it reads the flag and returns soon.
    void cancel();
    // Cancels and waits for the thread.
    void stop();

private:
    std::atomic<bool> m_cancelled{false};
    std::thread m_thread;
};
