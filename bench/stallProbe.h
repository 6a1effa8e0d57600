#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// How long the UI thread was away from its event loop at most: a 1 ms timer
// whose longest gap between two ticks is kept, from start() on.
class StallProbe final
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_lastTick >= 0)
                m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
    }

    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    double longestMilliseconds() const { return double(m_longest) / 1e6; }
    // Since start().
    double elapsedSeconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    qint64 elapsedNanoseconds() const { return m_clock.nsecsElapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = -1;
    qint64 m_longest = 0;
};
