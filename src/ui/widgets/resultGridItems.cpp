/*
 * Turns a cell's text and range into the bar to draw: the value is clamped into range, the text is
 * the unclamped percentage.
 */
#include "ui/widgets/resultGridItems.h"

#include <algorithm>

ResultGridBar resultGridBar(int minimum, int maximum, const QString &cellText)
{
    bool ok = false;
    int value = cellText.toInt(&ok);
    if (!ok) {
        value = 0;
    }

    // 64-bit so that a large cell value times 100 cannot overflow.
    const qint64 span = qint64(maximum) - minimum;
    qint64 percent = 0;
    if (span > 0) {
        // Truncating division: with range 0..200 and text 300 this gives 150%, drawn full at 200;
        // with 0..3 and text 1 it gives 33%.
        percent = (qint64(value) - minimum) * 100 / span;
    } else {
        percent = value >= maximum ? 100 : 0;
    }

    ResultGridBar bar;
    bar.minimum = minimum;
    bar.maximum = std::max(minimum, maximum);
    bar.value = std::clamp(value, bar.minimum, bar.maximum);
    bar.text = QString::number(percent) + QLatin1Char('%');
    return bar;
}
