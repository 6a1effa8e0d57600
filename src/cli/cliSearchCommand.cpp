// belvox-cli search: the sorted list, numbered as the window's rows.
#include "cli/cliCommands.h"
#include "cli/cliOutput.h"
#include "cli/cliSearchStep.h"
#include "cli/cliStatus.h"
#include "cli/cliStream.h"
#include "rules/site/siteAddresses.h"
#include "rules/site/urlJoin.h"

#include <cerrno>

int RunSearchCommand(const CliOptions &options)
{
    TResultList list;
    if (const auto status = CliSearch(options, CliStoredProxy(), list))
        return *status;
    // One write for the whole listing: a thousand rows leave at once.
    const int rows = static_cast<int>(list.size());
    QByteArray listing;
    for (int i = 0; i < rows; ++i) {
        const Tmp3 &record = list[static_cast<size_t>(i)];
        listing += options.json ? CliOutput::jsonLine(record, joinOnRoot(SiteRoot(), record.url))
                                : CliOutput::listingLine(i + 1, rows, record).toLocal8Bit();
        listing += '\n';
    }
    CliStream out(stdout);
    errno = 0;
    // A reader that took what it wanted and went (| head) is no failure.
    if (!out.write(listing) && errno != EPIPE)
        return CliFail(ExitFailure, QStringLiteral("the listing could not be written"));
    return ExitSuccess;
}
