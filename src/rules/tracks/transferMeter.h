#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

// Speed of one transfer as a moving average over the last few seconds, and the
// time left at that speed. Fed from one thread.
class TransferMeter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferMeter(Clock::duration window = std::chrono::seconds(3)) : m_window(window) {}

    // The byte count received so far, at the moment now.
    void add(Clock::time_point now, std::int64_t received);

    // Bytes per second over the window; none until a quarter second has passed.
    std::optional<double> bytesPerSecond() const;
    // Seconds until total at the current speed, rounded up; none without a
    // speed, a known total, or when the speed is zero.
    std::optional<std::int64_t> secondsLeft(std::int64_t total) const;

private:
    struct Sample
    {
        Clock::time_point at;
        std::int64_t received = 0;
    };
    Clock::duration m_window;
    std::deque<Sample> m_samples;
};

// "850 B/s", "12.3 kB/s", "1.2 MB/s" (decimal units, as file managers show them).
QString FormatRate(double bytesPerSecond);
// "3 s left", "2 min 5 s left", "1 h 4 min left".
QString FormatTimeLeft(std::int64_t seconds);
// "54% · 1.2 MB/s · 3 s left", leaving out what is not known yet.
QString ProgressSummary(std::optional<int> percent, std::optional<double> bytesPerSecond,
                        std::optional<std::int64_t> secondsLeft);
