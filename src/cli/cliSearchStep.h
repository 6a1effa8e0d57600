#pragma once

#include "cli/cliOptions.h"
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"

#include <optional>

// The proxy the window would use: the stored settings, decided by the same
// rule; an unusable port is reported as the window reports it.
std::optional<HttpProxy> CliStoredProxy();

// The search every command that lists or picks rows begins with: the sorted
// list in list, or the exit status when the search ended the run (and said
// why on stderr).
std::optional<int> CliSearch(const CliOptions &options, const std::optional<HttpProxy> &proxy,
                             TResultList &list);
