/*
 * Parses typed times in plain seconds or m:ss form with anchored regular expressions, and formats
 * seconds back as m:ss.s. Both expressions are built once, on the first call.
 */
#include "media/mediaTime.h"

#include <QRegularExpression>

#include <cmath>

namespace MediaTime {

namespace {

// No track is a day long; a bound keeps the arithmetic far from overflow.
constexpr double LongestTime = 24.0 * 3600.0;

} // namespace

std::optional<double> parse(const QString &text)
{
    static const QRegularExpression seconds(QStringLiteral("^(\\d{1,6})(?:\\.(\\d{1,6}))?$"));
    static const QRegularExpression minutes(
        QStringLiteral("^(\\d{1,4}):([0-5]\\d)(?:\\.(\\d{1,6}))?$"));
    double value = 0;
    if (const auto match = seconds.match(text); match.hasMatch()) {
        value = text.toDouble();
    } else if (const auto match = minutes.match(text); match.hasMatch()) {
        const QString fraction = match.captured(3);
        // 1:05.25 gives 60 + 5 + 0.25 = 65.25; the fraction is read after "0.", so a leading zero
        // in it counts.
        value = match.captured(1).toDouble() * 60.0 + match.captured(2).toDouble() +
                (fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble());
    } else {
        return std::nullopt;
    }
    if (value > LongestTime)
        return std::nullopt;
    return value;
}

QString format(double seconds)
{
    // The negated test also turns NaN into 0.
    if (!(seconds > 0))
        seconds = 0;
    // 65.26 seconds is 653 tenths: 1 minute with 53 left, shown as 1:05.3.
    const long long tenths = std::llround(seconds * 10.0);
    const long long minutes = tenths / 600;
    const long long rest = tenths % 600;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg(rest / 10, 2, 10, QLatin1Char('0'))
        .arg(rest % 10);
}

} // namespace MediaTime
