/*
 * Runs one file download on a thread of its own. Execute writes the response into a PartialFile
 * that is committed under the target name only after a complete transfer, while DoWorkBegin and
 * DoWork turn the client's byte counts into percent reports. Every report, and then onDone, goes
 * through post: it is queued on uiContext's thread in order, or run at once when there is no
 * uiContext. Disconnect, CutIfConnected and Cancel set m_stopRequested and reach the client
 * through m_requests, so a failure after them is reported as cancelled.
 */
#include "workers/downloadUnit.h"

#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "net/requestCancel.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/downloadPercent.h"
#include "rules/tracks/partialFile.h"
#include "workers/downloadSink.h"
#include "workers/threadPriority.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>

namespace {

constexpr auto DisconnectPause = std::chrono::milliseconds(500);

std::atomic<int> &runningThreads()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

TDownloadThread::TDownloadThread() = default;

TDownloadThread::~TDownloadThread()
{
    // The lambda captures this, so the thread must end before the object does; destroying a
    // joinable std::thread would call std::terminate.
    WaitFor();
}

int TDownloadThread::RunningThreads()
{
    return runningThreads().load(std::memory_order_acquire);
}

void TDownloadThread::Start()
{
    if (started())
        return;
    // The count rises before the thread exists, so RunningThreads never misses a started worker,
    // and the catch takes it back when std::thread's constructor throws.
    runningThreads().fetch_add(1, std::memory_order_acq_rel);
    try {
        m_thread = std::thread([this] {
            lowerCurrentThreadPriority();
            Execute();
            runningThreads().fetch_sub(1, std::memory_order_acq_rel);
        });
    } catch (...) {
        runningThreads().fetch_sub(1, std::memory_order_acq_rel);
        throw;
    }
}

void TDownloadThread::WaitFor()
{
    if (m_thread.joinable()) {
        m_thread.join();
        // m_joined keeps started() true after the join, so Start cannot run the download a second
        // time.
        m_joined = true;
    }
}

void TDownloadThread::Disconnect()
{
    // The pause blocks the calling thread, the UI thread per the header, for the whole half
    // second.
    std::this_thread::sleep_for(DisconnectPause);
    CutIfConnected();
}

void TDownloadThread::CutIfConnected()
{
    m_stopRequested.store(true, std::memory_order_release);
    m_requests.cut();
}

void TDownloadThread::Cancel()
{
    m_stopRequested.store(true, std::memory_order_release);
    m_requests.cancel();
}

void TDownloadThread::post(std::function<void()> change) const
{
    if (uiContext)
        QMetaObject::invokeMethod(uiContext, std::move(change), Qt::QueuedConnection);
    else
        change();
}

void TDownloadThread::Execute()
{
    bool complete = false;
    DownloadFailure failure;
    try {
        PartialFile file(path, DownloadFileName::target(path, filename));
        if (file.open()) {
            m_temporaryName = file.temporaryName();
            {
                HttpClient client;
                // The binding lets m_requests reach this client only inside this block; the client
                // and the binding are gone before m_completedTarget is written.
                const RequestCancel::Binding bound(m_requests, client,
                                                   "The download was cancelled");
                ApplyDownloadSetup(client);
                client.onWork = [this](std::int64_t count) { DoWork(count); };
                client.onWorkBegin = [this](std::int64_t expected) { DoWorkBegin(expected); };
                try {
                    // commit runs only when get returned without throwing; a failed commit reports
                    // the file's own error.
                    client.get(url, file.device());
                    complete = file.commit();
                    if (!complete)
                        failure.reason = file.errorString();
                } catch (const HttpError &error) {
                    // For a write failure the file's error ("No space left on device") says more
                    // than the HTTP error, which is used when the file has none.
                    failure.reason = error.kind() == HttpError::Kind::WriteFailed &&
                                             !file.errorString().isEmpty()
                                         ? file.errorString()
                                         : error.reason();
                } catch (const std::exception &error) {
                    failure.reason = QString::fromUtf8(error.what());
                }
            }
            m_completedTarget = complete;
        } else {
            failure.reason = file.errorString();
        }
    } catch (...) {
        // Nothing leaves the worker's thread; the end below is always reached.
    }
    // A stop that comes after the file was committed still counts as a completion, not a cancel.
    failure.cancelled = !complete && m_stopRequested.load(std::memory_order_acquire);
    if (failure.reason.isEmpty())
        failure.reason =
            failure.cancelled ? QStringLiteral("cancelled") : QStringLiteral("the download failed");
    try {
        if (sink) {
            // The call captures copies of sink, row, complete and failure, so when it runs on the
            // UI thread it reads none of this worker's members.
            post([sink = sink, row = row, complete, failure] {
                if (complete)
                    sink->downloadCompleted(row);
                else
                    sink->downloadFailed(row, failure);
            });
        }
    } catch (...) {
        // A lost report does not keep the end from its owner.
    }
    // done is set after the final report has been posted and before onDone, which, queued behind
    // it, runs only after that report.
    done.store(true, std::memory_order_release);
    try {
        if (onDone)
            post(onDone);
    } catch (...) {
        // Nothing leaves the worker's thread.
    }
}

void TDownloadThread::DoWorkBegin(std::int64_t AWorkCountMax)
{
    total_size = AWorkCountMax;
}

void TDownloadThread::DoWork(std::int64_t AWorkCount)
{
    try {
        // An empty result, like an unchanged percent, sends nothing to the UI thread.
        const std::optional<int> percent = DownloadPercent(AWorkCount, total_size);
        // Only a changed value reaches the UI thread: at most one per percent.
        if (!percent || *percent == m_shownPercent)
            return;
        m_shownPercent = *percent;
        // downloadReceived is called just before downloadProgress, as the sink interface promises.
        post([sink = sink, row = row, value = *percent, received = AWorkCount,
              announced = total_size] {
            if (sink) {
                sink->downloadReceived(row, received, announced);
                sink->downloadProgress(row, value);
            }
        });
    } catch (...) {
        // A lost progress value does not stop the transfer.
    }
}
