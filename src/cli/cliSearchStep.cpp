/*
 * CliSearch trims the query and runs the worker's body on this thread, with a notice drawing each
 * page and a stop listener that cancels the request. It then sorts the list and chooses the exit
 * status in a fixed order: a stop, the worker's error, an unreachable site, an empty list, else
 * none.
 */
#include "cli/cliSearchStep.h"

#include "cli/cliColumns.h"
#include "cli/cliStatus.h"
#include "cli/cliStop.h"
#include "cli/cliTerminal.h"
#include "rules/settings/windowSettings.h"
#include "rules/site/textRules.h"
#include "workers/apiAudikoGet.h"

#include <atomic>

#include <unistd.h>

namespace {

// "Searching… page 3, 120 tracks" on stderr while the pages come, when it is
// a terminal; the line goes once the search has ended. A pipe gets nothing.
class SearchNotice final
{
public:
    // An empty size means stderr is no terminal, and put then writes nothing.
    SearchNotice() : m_terminal(CliReadTerminalSize(STDERR_FILENO))
    {
        put(QStringLiteral("Searching…"));
    }
    ~SearchNotice()
    {
        if (m_shown)
            std::fputs("\r\x1b[K", stderr);
    }
    SearchNotice(const SearchNotice &) = delete;
    SearchNotice &operator=(const SearchNotice &) = delete;

    void show(int page, qsizetype tracks)
    {
        put(QStringLiteral("Searching… page %1, %2 tracks").arg(page).arg(tracks));
    }

private:
    void put(const QString &text)
    {
        if (!m_terminal)
            return;
        const QByteArray line =
            "\r\x1b[K" + CliColumns::cut(text, m_terminal->columns - 1).toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        m_shown = true;
    }

    std::optional<CliTerminalSize> m_terminal;
    bool m_shown = false;
};

} // namespace

std::optional<HttpProxy> CliStoredProxy()
{
    const ProxyDecision decision = DecideProxy(StoredProxyFields());
    if (decision.portInvalid)
        CliPrintLine(stderr, "belvox-cli: Please, check proxy port");
    return decision.proxy;
}

std::optional<int> CliSearch(const CliOptions &options, const std::optional<HttpProxy> &proxy,
                             TResultList &list)
{
    const QString query = TextRules::trimmed(options.query);
    // The length counts UTF-16 units of the trimmed query.
    if (query.size() < 3)
        return CliFail(ExitUsage,
                       QStringLiteral("Search query must be at least 3 characters long, sorry."));
    QString error;
    std::atomic<bool> done{false};
    TapiAudikoGetThread worker;
    worker.query = query;
    worker.proxy = proxy;
    worker.list = &list;
    worker.done = &done;
    worker.cancel = std::make_shared<RequestCancel>();
    worker.showError = [&error](const QString &text) { error = text; };
    {
        // The notice and the listener end with this block, before the results are read: the line
        // is cleared and the cancel action can no longer run.
        SearchNotice notice;
        worker.onPage = [&notice](int page, qsizetype tracks) { notice.show(page, tracks); };
        const CliStop::Listener stop([cancel = worker.cancel] { cancel->cancel(); });
        worker.Execute(); // the thread body, run here: there is no window to keep alive
    }
    if (CliStop::requested())
        return CliFail(ExitInterrupted, QStringLiteral("interrupted"));
    SortResults(list);
    if (!error.isEmpty())
        return CliFail(ExitFailure, error.section(u'\r', 0, 0));
    // An empty list counts as unreachable only when the first page failed; otherwise the site
    // answered with nothing.
    if (list.empty() && worker.firstPageFailed())
        return CliFail(ExitFailure, QStringLiteral("the ringtone site could not be reached"));
    if (list.empty())
        return CliFail(ExitNothingFound, QStringLiteral("Sorry, nothing found."));
    return std::nullopt;
}
