#pragma once

#include "media/ringtoneSelection.h"
#include "media/waveformPeaks.h"

#include <QWidget>

#include <span>
#include <vector>

class QScrollBar;
class WaveformMarker;

// A track's waveform with a selection between a start and an end marker, the
// play position, and zoom. Peaks arrive in order while the track is read and
// are drawn as they come. Times are in seconds from the track's start.
//
// Keys (on a marker, which has the focus): Left and Right nudge it by 0.1 s,
// with Shift by 1 s; "[" and "]" put the start or the end at the play
// position; "+" and "-" zoom; Space asks to play or stop. Ctrl+wheel zooms about the pointer, the
// wheel alone scrolls.
class WaveformView final : public QWidget
{
    Q_OBJECT

public:
    // The shortest selection the markers allow: the shortest that can be cut.
    static constexpr double MinimumSelection = RingtoneRules::ShortestSelectionSeconds;
    // How close zoom may come: the narrowest view spans this many seconds.
    static constexpr double NarrowestView = 1.0;

    explicit WaveformView(QWidget *parent = nullptr);

    // Starts over for a track of the given length whose peaks will arrive at
    // peaksPerSecond; the selection becomes [start, end], clamped.
    void reset(double durationSeconds, int peaksPerSecond, double start, double end);
    // The next peaks in time order; any beyond the track's length are dropped.
    void appendPeaks(std::span<const Peak> peaks);
    double loadedSeconds() const;

    double duration() const { return m_duration; }
    double selectionStart() const;
    double selectionEnd() const;
    void setSelection(double start, double end);
    // The longest selection allowed, or 0 for no limit. A longer selection is
    // shortened at its end.
    void setMaximumSelection(double seconds);
    double maximumSelection() const { return m_maximumSelection; }

    // Where playback is, or a negative time when nothing plays.
    void setPlayPosition(double seconds);
    double playPosition() const { return m_playPosition; }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom, double aroundSeconds);
    void zoomIn();
    void zoomOut();
    // The first second in view.
    double viewStart() const { return m_viewStart; }
    double visibleSeconds() const;

    WaveformMarker *startMarker() const { return m_start; }
    WaveformMarker *endMarker() const { return m_end; }

    // The time under x, in this widget's coordinates, and back.
    double timeAt(double x) const;
    double xOf(double seconds) const;

signals:
    void selectionChanged(double start, double end);
    // Space on the waveform: play the selection, or stop it.
    void playToggleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect waveRect() const;
    void setViewStart(double seconds);
    void updateMarkerRanges();
    void placeMarkers();
    void updateScrollBar();
    void selectionMoved();
    void dragMarkerTo(WaveformMarker *marker, int x);

    double m_duration = 0;
    int m_peaksPerSecond = 1;
    std::vector<Peak> m_peaks;
    double m_maximumSelection = 0;
    double m_playPosition = -1;
    double m_zoom = 1;
    double m_viewStart = 0;
    WaveformMarker *m_start;
    WaveformMarker *m_end;
    WaveformMarker *m_dragged = nullptr;
    QScrollBar *m_scroll;
};
