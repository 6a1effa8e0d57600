#pragma once

#include "net/httpClient.h"
#include "net/requestCancel.h"
#include "rules/tracks/resultList.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Set by the search worker as its last action; read by the UI thread.
extern std::atomic<bool> SearchDone;

// One search against the ringtone site on a thread of its own: the first
// result page for the query, then the site's follow-up pages until the list
// holds 1000 records or the pages run out. Appends to its list and sets its
// done flag last, whatever happens.
class TapiAudikoGetThread
{
public:
    QString query;                  // as typed, trimmed
    std::optional<HttpProxy> proxy; // decided on the UI thread when the search starts
    TResultList *list = &ResultList;
    std::atomic<bool> *done = &SearchDone;
    // Runs on the worker thread after done is set; the owner uses it to wake
    // its wait (it must not touch the list).
    std::function<void()> onFinished;
    // Optional: how the owner ends the search early, from any thread: the
    // request under way is cut, no further page is asked for, and the records
    // collected so far stay. The worker still sets its done flag last.
    std::shared_ptr<RequestCancel> cancel;
    // Optional: runs on the worker's thread after each result page has been
    // read, with the pages read and the records listed so far.
    std::function<void(int pages, qsizetype records)> onPage;
    // Shows the failure message and returns when the user has closed it.
    std::function<void(const QString &text)> showError;

    // The thread body.
    void Execute();

    // Starts Execute on a new low-priority thread that owns the worker and
    // releases it when Execute returns.
    static void Start(std::unique_ptr<TapiAudikoGetThread> worker);

    // Cuts the requests of every running search and waits until their threads
    // have ended; used when the application exits in the middle of a search.
    static void StopAllAndWait();
    // True once StopAllAndWait has begun.
    static bool Stopping();

    // Valid once Execute has returned: whether the first result page could not
    // be fetched at all (as opposed to a site that found nothing).
    bool firstPageFailed() const { return m_firstPageFailed; }
    // Valid once Execute has returned: why the first page, or else the
    // follow-up page that ended the pagination, could not be fetched, in plain
    // words (HttpError::reason); empty when no request failed or the search
    // was cancelled.
    QString firstPageFailure() const { return m_firstPageFailure; }
    QString laterPageFailure() const { return m_laterPageFailure; }

private:
    HttpClient *IdHTTP = nullptr;
    bool m_firstPageFailed = false;
    QString m_firstPageFailure;
    QString m_laterPageFailure;
    QString m_lastFailure; // of the latest fetch
    bool cancelled() const { return cancel && cancel->requested(); }
    QString fetch(const QString &url);
};
