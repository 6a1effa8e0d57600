#pragma once

#include "rules/tracks/resultList.h"

#include <QByteArray>
#include <QString>

// How belvox-cli prints a found track.
namespace CliOutput {

// "  12  Artist --- Title": the grid's row number and its text.
QString listingLine(int row, int rowCount, const Tmp3 &record);

// One JSON object on one line: artist, title and the track page's address.
QByteArray jsonLine(const Tmp3 &record, const QString &trackAddress);

// A fixed-width bar such as "[#######.............]" for percent (0-100).
QString bar(int percent, int width);

} // namespace CliOutput
