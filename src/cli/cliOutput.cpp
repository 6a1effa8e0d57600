#include "cli/cliOutput.h"

#include "cli/cliSafeText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace CliOutput {

QString listingLine(int row, int rowCount, const Tmp3 &record)
{
    const int width = static_cast<int>(QString::number(std::max(rowCount, 1)).size());
    return QStringLiteral("%1  %2 --- %3")
        .arg(row, width)
        .arg(CliSafeText::forTerminal(record.artist), CliSafeText::forTerminal(record.title));
}

QByteArray jsonLine(const Tmp3 &record, const QString &trackAddress)
{
    using CliSafeText::wellFormed;
    const QJsonObject object{{QStringLiteral("artist"), wellFormed(record.artist)},
                             {QStringLiteral("title"), wellFormed(record.title)},
                             {QStringLiteral("url"), wellFormed(trackAddress)}};
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The JSON writer escapes C0 controls only; the rest of what steers a
    // terminal is escaped too, so that a listing shown raw stays harmless. A
    // reader gets the same text.
    QString line;
    line.reserve(json.size());
    for (const QChar c : json) {
        if (CliSafeText::steersTerminal(c.unicode()))
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            line += c;
    }
    return line.toUtf8();
}

QString bar(int percent, int width)
{
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return u'[' + QString(filled, u'#') + QString(width - filled, u'.') + u']';
}

} // namespace CliOutput
