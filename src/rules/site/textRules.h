#pragma once

#include <QString>
#include <QStringView>

// Text rules shared by the page scrapers. Positions count UTF-16 code units
// from 1; a failed find yields 0.
namespace TextRules {

// Position of the first occurrence of what at or after from; 0 when there is
// none, when from is below 1, or when what does not fit before the end.
qsizetype find(QStringView what, QStringView text, qsizetype from);

// The stretch of text from start of count units, clamped to the text.
QString copy(QStringView text, qsizetype start, qsizetype count);

// Without leading and trailing units at or below U+0020.
QString trimmed(QStringView text);

} // namespace TextRules
