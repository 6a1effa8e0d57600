#include "cli/cliOutput.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace CliOutput {

QString listingLine(int row, int rowCount, const Tmp3 &record)
{
    const int width = static_cast<int>(QString::number(std::max(rowCount, 1)).size());
    return QStringLiteral("%1  %2 --- %3").arg(row, width).arg(record.artist, record.title);
}

QByteArray jsonLine(const Tmp3 &record, const QString &trackAddress)
{
    const QJsonObject object{{QStringLiteral("artist"), record.artist},
                             {QStringLiteral("title"), record.title},
                             {QStringLiteral("url"), trackAddress}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString bar(int percent, int width)
{
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return u'[' + QString(filled, u'#') + QString(width - filled, u'.') + u']';
}

} // namespace CliOutput
