#include "cli/cliSearchStep.h"

#include "cli/cliStatus.h"
#include "rules/settings/windowSettings.h"
#include "rules/site/textRules.h"
#include "workers/apiAudikoGet.h"

#include <atomic>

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
    worker.showError = [&error](const QString &text) { error = text; };
    worker.Execute(); // the thread body, run here: there is no window to keep alive
    SortResults(list);
    if (!error.isEmpty())
        return CliFail(ExitFailure, error.section(u'\r', 0, 0));
    if (list.empty() && worker.firstPageFailed())
        return CliFail(ExitFailure, QStringLiteral("the ringtone site could not be reached"));
    if (list.empty())
        return CliFail(ExitNothingFound, QStringLiteral("Sorry, nothing found."));
    return std::nullopt;
}
