// belvox-cli: the search and the downloads of the Belvox window, from a
// terminal. It reads the same settings and applies the same rules; it links
// neither QtGui nor QtWidgets.
#include "cli/cliCommands.h"
#include "cli/cliOptions.h"
#include "cli/cliStatus.h"
#include "cli/cliStop.h"
#include "net/httpClient.h"
#include "rules/versionInfo.h"

#include <QCoreApplication>

#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("belvox-cli"));
    QCoreApplication::setApplicationVersion(VersionInfo::ProductVersion());

    const auto parsed = ParseCliArguments(QCoreApplication::arguments().mid(1));
    if (const auto *error = std::get_if<CliUsageError>(&parsed)) {
        std::fputs(CliUsageText().toLocal8Bit().constData(), stderr);
        return CliFail(ExitUsage, error->message);
    }
    try {
        // Before the first request: from here on a stop ends the run cleanly.
        const CliStop stop;
        HttpClient::globalInit();
        return RunCliCommand(std::get<CliOptions>(parsed));
    } catch (const std::exception &error) {
        return CliFail(ExitFailure, QString::fromLocal8Bit(error.what()));
    }
}
