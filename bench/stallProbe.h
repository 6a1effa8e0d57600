#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// How long the UI thread was away from its event loop at most: a 1 ms timer
// whose longest gap between two ticks is kept, from start() on. Beside it, a
// plain thread that sleeps 1 ms at a time keeps its own longest gap: what the
// machine's scheduler alone cost meanwhile, so that a loaded machine is not
// taken for a stalled window.
class StallProbe final
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_lastTick >= 0 && now - m_lastTick > m_longest) {
                m_longest = now - m_lastTick;
                m_longestEndedAt = now;
            }
            m_lastTick = now;
        });
    }
    ~StallProbe() { stopBaseline(); }
    StallProbe(const StallProbe &) = delete;
    StallProbe &operator=(const StallProbe &) = delete;

    void start()
    {
        m_clock.start();
        m_timer.start();
        m_baseline = std::thread([this] {
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0;
            while (!m_stopBaseline.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const qint64 now = clock.nsecsElapsed();
                m_baselineLongest.store(std::max(m_baselineLongest.load(), now - last));
                last = now;
            }
        });
    }
    // Ends the baseline thread; the figures stay.
    void stopBaseline()
    {
        m_stopBaseline.store(true);
        if (m_baseline.joinable())
            m_baseline.join();
    }

    double longestMilliseconds() const { return double(m_longest) / 1e6; }
    // When the longest stall ended, in seconds since start().
    double longestEndedAtSeconds() const { return double(m_longestEndedAt) / 1e9; }
    double baselineMilliseconds() const { return double(m_baselineLongest.load()) / 1e6; }
    // Since start().
    double elapsedSeconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    qint64 elapsedNanoseconds() const { return m_clock.nsecsElapsed(); }

    // "longest UI stall: ..." with the goal, when it happened and the baseline.
    void print(double goalMilliseconds) const
    {
        std::printf("longest UI stall: %.1f ms, ending %.2f s after the start (goal: at most "
                    "%.0f ms); a plain thread sleeping 1 ms at a time waited at most %.1f ms "
                    "meanwhile\n",
                    longestMilliseconds(), longestEndedAtSeconds(), goalMilliseconds,
                    baselineMilliseconds());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = -1;
    qint64 m_longest = 0;
    qint64 m_longestEndedAt = 0;
    std::thread m_baseline;
    std::atomic<bool> m_stopBaseline{false};
    std::atomic<qint64> m_baselineLongest{0};
};
