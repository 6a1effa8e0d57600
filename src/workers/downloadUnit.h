#pragma once

#include "net/requestCancel.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class DownloadSink;
class HttpClient;
class QObject;

// One download on a thread of its own: fetches url straight from the server
// (never through the proxy) into path/filename and reports to its sink. The
// sink is called only on uiContext's thread: progress values and then the
// completion or the failure are handed over as queued calls on uiContext, in
// order, and the end of the worker follows them there.
class TDownloadThread final
{
public:
    TDownloadThread();
    // Waits for the thread; a running transfer must have been cut or have ended.
    ~TDownloadThread();
    TDownloadThread(const TDownloadThread &) = delete;
    TDownloadThread &operator=(const TDownloadThread &) = delete;

    std::int64_t total_size = 0; // announced size of the current response
    std::int64_t total = 0;
    QString path;
    QString filename;
    QString url;
    // Set once, last of all, with release semantics; read with acquire.
    std::atomic<bool> done{false};
    std::int32_t row = 0;

    // Lives on the UI thread and outlives the worker's thread; sink outlives
    // uiContext. row is passed back with every report. Without uiContext (a
    // program without an event loop) the reports and onDone are called on the
    // worker's own thread, in the same order.
    QObject *uiContext = nullptr;
    DownloadSink *sink = nullptr;
    // Runs on the UI thread through uiContext once the worker has ended,
    // after every report it handed over has been delivered.
    std::function<void()> onDone;

    // Starts Execute on a new thread of the lowest priority; once only.
    void Start();
    bool started() const { return m_thread.joinable() || m_joined; }
    // Returns when the thread has ended.
    void WaitFor();

    // From the UI thread: waits half a second, then cuts the transfer if its
    // client is connected at that moment. A worker still connecting, or
    // between two hops of a redirect, runs on.
    void Disconnect();
    // The cut of Disconnect() without the pause.
    void CutIfConnected();
    // Any thread: ends the transfer at once, also one that is still
    // connecting or between two hops of a redirect, and reports it cancelled.
    void Cancel();

    // Valid once done: whether this worker moved a complete file onto
    // path/filename, and the name it received into meanwhile.
    bool completedTarget() const { return m_completedTarget; }
    QString temporaryName() const { return m_temporaryName; }

    // Worker threads started and not yet ended, in the whole process.
    static int RunningThreads();

private:
    void Execute();
    void DoWorkBegin(std::int64_t AWorkCountMax);
    void DoWork(std::int64_t AWorkCount);
    // Hands a change to the UI thread, fire and forget; without uiContext,
    // makes it at once.
    void post(std::function<void()> change) const;

    // Whether the owner asked this download to stop, by a cut or a cancel: a
    // transfer that then fails is reported as cancelled.
    std::atomic<bool> m_stopRequested{false};
    // Reaches the transfer's client while it exists.
    RequestCancel m_requests;
    std::thread m_thread;
    bool m_joined = false;
    int m_shownPercent = -1; // worker thread only; -1 before the first value
    bool m_completedTarget = false;
    QString m_temporaryName;
};
