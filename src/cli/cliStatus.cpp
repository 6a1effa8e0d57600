/*
 * CliFail prefixes the program name, makes the message terminal-safe and passes it to
 * CliPrintLine, which writes and flushes at once.
 */
#include "cli/cliStatus.h"

#include "cli/cliSafeText.h"

void CliPrintLine(std::FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int CliFail(int status, const QString &message)
{
    // A message may quote the site.
    CliPrintLine(stderr, "belvox-cli: " + CliSafeText::forTerminal(message).toLocal8Bit());
    return status;
}
