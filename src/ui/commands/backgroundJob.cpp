/*
 * Runs one work function on its own thread with a shared atomic cancel flag; start and the
 * destructor first cancel and join any earlier thread.
 */
#include "ui/commands/backgroundJob.h"

#include <utility>

BackgroundJob::~BackgroundJob()
{
    stop();
}

void BackgroundJob::start(Work work)
{
    stop();
    m_cancelled.store(false);
    m_thread = std::thread([this, work = std::move(work)] { work(m_cancelled); });
}

void BackgroundJob::cancel()
{
    m_cancelled.store(true);
}

void BackgroundJob::stop()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}
