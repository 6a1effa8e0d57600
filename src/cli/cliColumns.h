#pragma once

#include <QString>

// Text measured and cut in terminal columns: a wide character (CJK, most
// emoji) takes two, a combining mark none.
namespace CliColumns {

int width(const QString &text);

// text cut at the end to at most columns.
QString cut(const QString &text, int columns);

// text in at most columns, its middle replaced by "…" when it is longer, so
// that both the start and the extension of a file name stay.
QString elideMiddle(const QString &text, int columns);

} // namespace CliColumns
