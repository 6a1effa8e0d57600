#include "cli/cliStatus.h"

void CliPrintLine(std::FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int CliFail(int status, const QString &message)
{
    CliPrintLine(stderr, "belvox-cli: " + message.toLocal8Bit());
    return status;
}
