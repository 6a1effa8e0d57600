#pragma once

#include <QString>

#include <optional>

// Times as a person types and reads them on a ringtone's selection.
namespace MediaTime {

// "12.5" (seconds) or "m:ss" / "m:ss.s" (minutes, then two-digit seconds
// below 60); nothing else: no sign, no exponent, no spaces. Empty when text
// is not such a time or is too large to mean anything in a track (a day).
std::optional<double> parse(const QString &text);

// seconds as "m:ss.s", rounded to the tenth; negative values show as 0:00.0.
QString format(double seconds);

} // namespace MediaTime
