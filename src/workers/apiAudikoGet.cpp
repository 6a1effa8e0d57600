#include "workers/apiAudikoGet.h"

#include "net/clientSetup.h"
#include "rules/site/queryEncoding.h"
#include "rules/site/resultPageParser.h"
#include "rules/site/siteAddresses.h"
#include "rules/site/siteMarkers.h"
#include "rules/site/textRules.h"
#include "rules/site/urlJoin.h"
#include "workers/threadPriority.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

std::atomic<bool> SearchDone{false};

namespace {

constexpr qsizetype RecordBound = 1000;
// A site that keeps linking onward must not keep a search going for ever:
// 1000 records take about 25 pages, and a run of pages that add nothing
// means the links lead nowhere (one such page alone is still followed).
constexpr int PageBound = 200;
constexpr int BarrenPagesInARow = 3;

// The searches whose threads are still running, so that exit can wait for them.
struct RunningSearches
{
    std::mutex mutex;
    std::condition_variable ended;
    std::set<RequestCancel *> cancels; // one for each running thread
    int threads = 0;
    std::atomic<bool> stopping{false};
};

RunningSearches &running()
{
    static RunningSearches instance;
    return instance;
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QString TapiAudikoGetThread::fetch(const QString &url)
{
    m_lastFailure.clear();
    if (url.isEmpty() || cancelled())
        return {}; // an address that would leave the site is never requested
    try {
        return IdHTTP->get(url);
    } catch (const HttpError &error) {
        // A failed page counts as an empty one; why it failed is kept for the
        // owner to tell, unless the owner itself ended the request.
        if (error.kind() != HttpError::Kind::Cancelled && !cancelled())
            m_lastFailure = error.reason();
        return {};
    }
}

void TapiAudikoGetThread::Execute()
{
    std::exception_ptr failure;
    try {
        // EncodeQuery turns spaces into "+" itself, so that a "+" the user
        // typed can still be told apart and sent escaped.
        HttpClient client;
        IdHTTP = &client;
        ApplyCommonSetup(client, proxy);
        std::optional<RequestCancel::Binding> bound;
        if (cancel)
            bound.emplace(*cancel, client, "The search was cancelled");

        QString body = fetch(SearchUrl() + EncodeQuery(query));
        m_firstPageFailed = body.isEmpty();
        m_firstPageFailure = m_lastFailure;
        if (!body.contains(SiteMarkers::NoResults)) {
            qsizetype count = ParseResultPage(body, *list);
            int pagesFetched = 1;
            if (onPage)
                onPage(pagesFetched, count);
            int barrenPages = 0;
            for (int page = 2;; ++page) {
                const QString pageText = QString::number(page);
                if (cancelled() || count >= RecordBound || pagesFetched >= PageBound ||
                    barrenPages >= BarrenPagesInARow ||
                    !body.contains(QString(SiteMarkers::NextPage.toString() + pageText)))
                    break;
                using TextRules::copy;
                using TextRules::find;
                const qsizetype b = find(SiteMarkers::DataPathOpener, body, 1);
                const qsizetype start = b + SiteMarkers::DataPathOpener.size();
                const qsizetype c = find(u"\"", body, start);
                QString dataPath = TextRules::trimmed(copy(body, start, c - start));
                dataPath.replace(SiteMarkers::PagePlaceholder.toString(), pageText);
                dataPath.replace(SiteMarkers::AmpEntity.toString(), QStringLiteral("&"));

                body.clear();
                body = fetch(joinOnRoot(PageBaseUrl(), dataPath));
                m_laterPageFailure = m_lastFailure;
                const qsizetype before = count;
                count = ParseResultPage(body, *list);
                ++pagesFetched;
                if (onPage)
                    onPage(pagesFetched, count);
                barrenPages = count > before ? 0 : barrenPages + 1;
            }
        }
        IdHTTP = nullptr;
    } catch (...) {
        IdHTTP = nullptr;
        failure = std::current_exception();
    }

    if (failure && showError)
        showError(describe(failure) + QStringLiteral("\r\nError1"));

    done->store(true, std::memory_order_release);
    if (onFinished)
        onFinished();
}

void TapiAudikoGetThread::Start(std::unique_ptr<TapiAudikoGetThread> worker)
{
    // Every started search can be cut by an exit, whether or not its owner
    // asked for a way to end it.
    if (!worker->cancel)
        worker->cancel = std::make_shared<RequestCancel>();
    std::shared_ptr<RequestCancel> cancel = worker->cancel;
    {
        std::lock_guard lock(running().mutex);
        ++running().threads;
        running().cancels.insert(cancel.get());
    }
    std::thread([worker = std::move(worker), cancel = std::move(cancel)]() mutable {
        lowerCurrentThreadPriority();
        worker->Execute();
        worker.reset();
        std::lock_guard lock(running().mutex);
        running().cancels.erase(cancel.get());
        --running().threads;
        running().ended.notify_all();
    }).detach();
}

bool TapiAudikoGetThread::Stopping()
{
    return running().stopping.load();
}

void TapiAudikoGetThread::StopAllAndWait()
{
    running().stopping.store(true);
    std::unique_lock lock(running().mutex);
    while (running().threads > 0) {
        for (RequestCancel *cancel : running().cancels)
            cancel->cut();
        running().ended.wait_for(lock, std::chrono::milliseconds(50));
    }
}
