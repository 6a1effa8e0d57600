/*
 * Measures one transfer's speed from timestamped running byte counts and formats progress text.
 * add keeps a window of samples whose front is the base; bytesPerSecond divides the bytes between
 * the first and last sample by their time span, and secondsLeft divides the bytes still missing by
 * that rate.
 */
#include "rules/tracks/transferMeter.h"

#include <QStringList>

#include <cmath>

void TransferMeter::add(Clock::time_point now, std::int64_t received)
{
    if (!m_samples.empty() && received < m_samples.back().received)
        m_samples.clear(); // a new response (a redirect hop) starts from zero
    // With a 3 s window and samples at 0, 1, 2 and 4 s, the 1 s sample is 3 s old at 4 s, so the 0
    // s sample goes and 1 s stays as the base.
    m_samples.push_back({now, received});
    // Keep one sample at or before the window's start as the base.
    while (m_samples.size() > 2 && now - m_samples[1].at >= m_window)
        m_samples.pop_front();
}

std::optional<double> TransferMeter::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    const double seconds = std::chrono::duration<double>(last.at - first.at).count();
    // A span under a quarter second gives no rate, so the rate right after the first sample, or
    // after a reset, is never taken from a tiny interval.
    if (seconds < 0.25)
        return std::nullopt;
    return static_cast<double>(last.received - first.received) / seconds;
}

std::optional<std::int64_t> TransferMeter::secondsLeft(std::int64_t total) const
{
    const std::optional<double> rate = bytesPerSecond();
    if (!rate || *rate <= 0 || total <= 0 || m_samples.empty())
        return std::nullopt;
    const std::int64_t remaining = std::max<std::int64_t>(total - m_samples.back().received, 0);
    // Rounded up: 1000 bytes left at 300 B/s is 3.33 s, so 4 s.
    const double seconds = std::ceil(static_cast<double>(remaining) / *rate);
    if (!std::isfinite(seconds) || seconds > 1e9)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

QString FormatRate(double bytesPerSecond)
{
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 0)
        bytesPerSecond = 0;
    if (bytesPerSecond < 1000)
        return QStringLiteral("%1 B/s").arg(std::llround(bytesPerSecond));
    static const char *const units[] = {"kB/s", "MB/s", "GB/s"};
    double value = bytesPerSecond / 1000;
    int unit = 0;
    // 999960 B/s is 999.96 kB, which would print as 1000.0, so it moves on to 1.0 MB/s; GB/s is
    // the last unit.
    while (value >= 999.95 && unit < 2) {
        value /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString FormatTimeLeft(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(seconds);
    if (seconds < 3600) {
        const std::int64_t rest = seconds % 60;
        return rest == 0 ? QStringLiteral("%1 min left").arg(seconds / 60)
                         : QStringLiteral("%1 min %2 s left").arg(seconds / 60).arg(rest);
    }
    // Hours drop the seconds: 3725 gives 1 h 2 min left.
    return QStringLiteral("%1 h %2 min left").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString ProgressSummary(std::optional<int> percent, std::optional<double> bytesPerSecond,
                        std::optional<std::int64_t> secondsLeft)
{
    QStringList parts;
    if (percent)
        parts << QStringLiteral("%1%").arg(*percent);
    if (bytesPerSecond)
        parts << FormatRate(*bytesPerSecond);
    if (secondsLeft)
        parts << FormatTimeLeft(*secondsLeft);
    return parts.join(QStringLiteral(" \u00b7 "));
}
