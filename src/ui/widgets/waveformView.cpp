/*
 * Draws a track's peaks, the selection between two child marker sliders and a play line, with a
 * horizontal scroll bar for zoomed views. Times are in seconds here and in whole milliseconds on
 * the markers and the scroll bar, converted by toMs. reset sets the duration and clears the peaks,
 * appendPeaks fills them in order up to a capacity set by the duration, and paintEvent reduces the
 * loaded peaks to one column per pixel. Every selection change ends in selectionMoved, which
 * narrows each marker's range to what the other allows, places the markers and emits
 * selectionChanged. m_viewStart and m_zoom are shared by zooming and scrolling, and setViewStart
 * and updateScrollBar keep the scroll bar in step under signal blockers.
 */
#include "ui/widgets/waveformView.h"

#include "media/mediaTime.h"
#include "ui/widgets/waveformMarker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// zoomIn multiplies the zoom by this and zoomOut divides by it; one wheel notch applies it once.
constexpr double ZoomStep = 1.5;
// Peaks are kept for at most as long a track as they are read for: a bound
// on memory whatever length a file claims.
constexpr double LongestTrack = WaveformPeaks::LongestTrackSeconds;

// Negative and over-long times are pulled into 0..LongestTrack before rounding to the nearest
// millisecond, so 2.3456 s gives 2346.
int toMs(double seconds)
{
    return static_cast<int>(std::lround(std::clamp(seconds, 0.0, LongestTrack) * 1000));
}

const QColor WaveColor(0x2E, 0x6D, 0xB4);
const QColor SelectionColor(0xDD, 0xE9, 0xF7);
const QColor PlayColor(0xD0, 0x21, 0x21);
const QColor StartColor(0x1E, 0x8E, 0x3E);
const QColor EndColor(0xB0, 0x5A, 0x00);

} // namespace

WaveformView::WaveformView(QWidget *parent)
    : QWidget(parent),
      m_start(new WaveformMarker(QStringLiteral("Selection start"), StartColor, this)),
      m_end(new WaveformMarker(QStringLiteral("Selection end"), EndColor, this)),
      m_scroll(new QScrollBar(Qt::Horizontal, this))
{
    setAccessibleName(QStringLiteral("Waveform"));
    setMinimumSize(240, 120);
    setFocusPolicy(Qt::NoFocus);
    // Focus given to the view goes to the start marker; keys the marker ignores then reach this
    // view's keyPressEvent.
    setFocusProxy(m_start);
    m_scroll->setAccessibleName(QStringLiteral("Scroll the waveform"));
    connect(m_scroll, &QScrollBar::valueChanged, this,
            [this](int ms) { setViewStart(ms / 1000.0); });
    for (WaveformMarker *marker : {m_start, m_end}) {
        // Either marker's valueChanged, whether from keys or drags, reruns selectionMoved.
        connect(marker, &QAbstractSlider::valueChanged, this, &WaveformView::selectionMoved);
        connect(marker, &WaveformMarker::dragged, this,
                [this, marker](int x) { dragMarkerTo(marker, x); });
    }
    // Starts with an empty track, so the markers and the scroll bar have valid ranges before any
    // track is loaded.
    reset(0, 1, 0, 0);
}

void WaveformView::reset(double durationSeconds, int peaksPerSecond, double start, double end)
{
    // A NaN or infinite duration becomes 0; any other is clamped to 0..LongestTrack, which also
    // bounds the reservation below.
    m_duration =
        std::isfinite(durationSeconds) ? std::clamp(durationSeconds, 0.0, LongestTrack) : 0.0;
    m_peaksPerSecond = std::max(1, peaksPerSecond);
    m_peaks.clear();
    // Reserves one more than the capacity appendPeaks enforces: 10.25 s at 100 peaks per second
    // gives a capacity of 1025 and reserves 1026.
    m_peaks.reserve(static_cast<size_t>(std::ceil(m_duration * m_peaksPerSecond)) + 1);
    m_playPosition = -1;
    m_zoom = 1;
    m_viewStart = 0;
    // The selection is set after zoom and view start are reset, so placeMarkers sees the new
    // geometry.
    setSelection(start, end);
    updateScrollBar();
    update();
}

void WaveformView::appendPeaks(std::span<const Peak> peaks)
{
    // Same capacity as reset; peaks beyond it are dropped, so a file longer than its stated
    // duration cannot grow the vector.
    const size_t capacity = static_cast<size_t>(std::ceil(m_duration * m_peaksPerSecond));
    // Room is 0 when the vector is already full, so the subtraction never wraps below zero.
    const size_t room = capacity > m_peaks.size() ? capacity - m_peaks.size() : 0;
    const size_t taken = std::min(room, peaks.size());
    m_peaks.insert(m_peaks.end(), peaks.begin(), peaks.begin() + static_cast<ptrdiff_t>(taken));
    if (taken > 0)
        update();
}

double WaveformView::loadedSeconds() const
{
    // The peak count divided by the rate, capped at the duration: 250 peaks at 100 per second on a
    // 10 s track is 2.5 s.
    return std::min(m_duration, static_cast<double>(m_peaks.size()) / m_peaksPerSecond);
}

double WaveformView::selectionStart() const
{
    return m_start->value() / 1000.0;
}

double WaveformView::selectionEnd() const
{
    return m_end->value() / 1000.0;
}

void WaveformView::setSelection(double start, double end)
{
    // Start is clamped first to leave room for the minimum length, then end is kept at least that
    // far after start and within the track. With a 10 s track, a 1 s minimum, start 9.6 and end
    // 9.8, start becomes 9000 ms and end 10000 ms. On a track shorter than the minimum, the
    // selection covers all of it.
    const int durationMs = toMs(m_duration);
    const int minimumMs = std::min(durationMs, toMs(MinimumSelection));
    int startMs = std::clamp(toMs(start), 0, std::max(0, durationMs - minimumMs));
    int endMs = std::clamp(toMs(end), startMs + minimumMs, durationMs);
    // A positive maximum trims only the end; the start never moves for it.
    if (m_maximumSelection > 0)
        endMs = std::min(endMs, startMs + toMs(m_maximumSelection));
    {
        // Blocked so that setRange and setValue do not reenter selectionMoved with half-updated
        // markers; the single call after this block runs it once.
        const QSignalBlocker blockStart(m_start);
        const QSignalBlocker blockEnd(m_end);
        // Full ranges come first and undo the narrowed ranges from updateMarkerRanges. Otherwise
        // setValue would clamp to the old neighbour's limits.
        m_start->setRange(0, durationMs);
        m_end->setRange(0, durationMs);
        m_start->setValue(startMs);
        m_end->setValue(endMs);
    }
    selectionMoved();
}

void WaveformView::setMaximumSelection(double seconds)
{
    m_maximumSelection = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    // Reapplies the current selection so the new limit takes effect at once.
    setSelection(selectionStart(), selectionEnd());
}

void WaveformView::updateMarkerRanges()
{
    const int durationMs = toMs(m_duration);
    const int minimumMs = std::min(durationMs, toMs(MinimumSelection));
    const int startMs = m_start->value();
    const int endMs = m_end->value();
    // With no limit, the longest selection is the whole track.
    const int longestMs = m_maximumSelection > 0 ? toMs(m_maximumSelection) : durationMs;
    const QSignalBlocker blockStart(m_start);
    const QSignalBlocker blockEnd(m_end);
    // Each marker may go as far as the other and the length limit allow, so
    // the keyboard and the mouse stop where the selection would turn invalid.
    m_start->setRange(std::max(0, endMs - longestMs), std::max(0, endMs - minimumMs));
    m_end->setRange(std::min(durationMs, startMs + minimumMs),
                    std::min(durationMs, startMs + longestMs));
}

void WaveformView::selectionMoved()
{
    // Ranges are narrowed first from the values already set, then the markers are placed and the
    // change is announced.
    updateMarkerRanges();
    placeMarkers();
    const double start = selectionStart();
    const double end = selectionEnd();
    setAccessibleDescription(QStringLiteral("Selection from %1 to %2")
                                 .arg(MediaTime::format(start), MediaTime::format(end)));
    update();
    // Emitted on every change, including those made by setSelection and reset.
    emit selectionChanged(start, end);
}

void WaveformView::setPlayPosition(double seconds)
{
    // A non-finite input means nothing plays (-1). A time past the end is pulled back to the
    // duration, and a negative time stays negative, which also means stopped.
    const double position = std::isfinite(seconds) ? std::min(seconds, m_duration) : -1;
    // An unchanged position returns early, so repeated ticks at the same time cause no repaint.
    if (position == m_playPosition)
        return;
    m_playPosition = position;
    // Keep the play position in view while it moves.
    if (position >= 0 && (position < m_viewStart || position > m_viewStart + visibleSeconds()))
        setViewStart(position - visibleSeconds() / 10);
    update();
}

double WaveformView::visibleSeconds() const
{
    // Zoom 1 shows the whole track; zoom 4 on a 60 s track shows 15 s.
    return m_duration / m_zoom;
}

void WaveformView::setZoom(double zoom, double aroundSeconds)
{
    const double widest = 1;
    // The highest zoom at which the view still spans NarrowestView seconds, never below 1: a 60 s
    // track allows up to 60, and a track shorter than a second allows only 1.
    const double narrowest = std::max(1.0, m_duration / NarrowestView);
    const double next = std::clamp(zoom, widest, narrowest);
    if (next == m_zoom)
        return;
    // The time under the anchor stays where it was on screen.
    const double fraction =
        visibleSeconds() > 0 ? (aroundSeconds - m_viewStart) / visibleSeconds() : 0;
    m_zoom = next;
    // The scroll bar's range must fit the new span before setViewStart sets its value, or the
    // value would be clamped to the old range.
    updateScrollBar();
    setViewStart(aroundSeconds - fraction * visibleSeconds());
}

void WaveformView::zoomIn()
{
    // Zooms about the middle of the selection.
    setZoom(m_zoom * ZoomStep, (selectionStart() + selectionEnd()) / 2);
}

void WaveformView::zoomOut()
{
    setZoom(m_zoom / ZoomStep, (selectionStart() + selectionEnd()) / 2);
}

void WaveformView::setViewStart(double seconds)
{
    const double latest = std::max(0.0, m_duration - visibleSeconds());
    // Clamped so the view never runs past the track's end; NaN gives 0.
    const double start = std::isfinite(seconds) ? std::clamp(seconds, 0.0, latest) : 0.0;
    m_viewStart = start;
    {
        // Blocked because the scroll bar's own valueChanged calls back into this method.
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(toMs(start));
    }
    placeMarkers();
    update();
}

void WaveformView::updateScrollBar()
{
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, toMs(std::max(0.0, m_duration - visibleSeconds())));
    m_scroll->setPageStep(std::max(1, toMs(visibleSeconds())));
    m_scroll->setSingleStep(std::max(1, toMs(visibleSeconds() / 20)));
    m_scroll->setValue(toMs(m_viewStart));
    // At zoom 1 the whole track is in view, so the bar is hidden, though waveRect still reserves
    // its height.
    m_scroll->setVisible(m_zoom > 1);
}

QRect WaveformView::waveRect() const
{
    const int scrollHeight = m_scroll->sizeHint().height();
    return QRect(0, 0, width(), std::max(0, height() - scrollHeight));
}

double WaveformView::timeAt(double x) const
{
    const QRect wave = waveRect();
    if (wave.width() <= 0)
        return m_viewStart;
    // Maps x across the wave width onto the visible span, clamped to the track: in a 600 px view
    // of 10..20 s, x 300 is 15 s.
    return std::clamp(m_viewStart + x / wave.width() * visibleSeconds(), 0.0, m_duration);
}

double WaveformView::xOf(double seconds) const
{
    const double visible = visibleSeconds();
    if (visible <= 0)
        return 0;
    // The inverse of timeAt without clamping, so times outside the view give x below 0 or past the
    // width.
    return (seconds - m_viewStart) / visible * waveRect().width();
}

void WaveformView::placeMarkers()
{
    const QRect wave = waveRect();
    for (WaveformMarker *marker : {m_start, m_end}) {
        const double x = xOf(marker->value() / 1000.0);
        // Centres the handle on x: HandleWidth / 2 is 4, so a marker at x 100 spans 96..104.
        marker->setGeometry(static_cast<int>(std::lround(x)) - WaveformMarker::HandleWidth / 2, 0,
                            WaveformMarker::HandleWidth, wave.height());
        // Hidden only when it lies more than a handle width beyond either edge of the wave area.
        marker->setVisible(x >= -WaveformMarker::HandleWidth &&
                           x <= wave.width() + WaveformMarker::HandleWidth);
    }
}

void WaveformView::dragMarkerTo(WaveformMarker *marker, int x)
{
    // setValue clamps to the range that updateMarkerRanges() allows.
    marker->setValue(toMs(timeAt(x)));
}

void WaveformView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect wave = waveRect();
    painter.fillRect(wave, palette().color(QPalette::Base));

    // The band is cut to the wave area, so ends outside the view do not draw past it.
    const double selectionLeft = std::max(0.0, xOf(selectionStart()));
    const double selectionRight = std::min<double>(wave.width(), xOf(selectionEnd()));
    if (selectionRight > selectionLeft)
        painter.fillRect(QRectF(selectionLeft, 0, selectionRight - selectionLeft, wave.height()),
                         SelectionColor);

    const double middle = wave.height() / 2.0;
    // Amplitudes in -1..1 scale to half the height less a 2 px margin, and never to less than 1
    // px.
    const double scale = std::max(1.0, middle - 2);
    const double loaded = loadedSeconds();
    // The columns up to what has been read, each the peaks of the stretch it covers.
    const double loadedRight = std::clamp(xOf(loaded), 0.0, double(wave.width()));
    // One column per pixel up to the loaded edge, rounded up so that a partly covered pixel still
    // draws.
    const auto columns = static_cast<int>(std::ceil(loadedRight));
    if (columns > 0) {
        // The time at the right edge of the last column: with 600 px showing 10..20 s and 300
        // columns, last is 15 s.
        const double last = m_viewStart + visibleSeconds() * columns / wave.width();
        const std::vector<Peak> shown =
            WaveformPeaks::columnPeaks(m_peaks, std::llround(m_viewStart * m_peaksPerSecond),
                                       std::llround(last * m_peaksPerSecond), columns);
        painter.setPen(WaveColor);
        for (int x = 0; x < int(shown.size()); ++x) {
            // High values go up the screen because y grows downward; amplitudes outside -1..1 are
            // cut.
            const double top = middle - std::clamp<double>(shown[size_t(x)].high, -1, 1) * scale;
            const double bottom = middle - std::clamp<double>(shown[size_t(x)].low, -1, 1) * scale;
            // Drawn at pixel centres and at least 1 px tall, so silence still shows.
            painter.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, std::max(bottom, top + 1)));
        }
    }
    // What is not read yet is a flat line.
    const double loadedX = std::max(0.0, xOf(loaded));
    // The part of the view right of the loaded edge gets a line in the palette's Mid colour.
    if (loadedX < wave.width()) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(loadedX, middle), QPointF(wave.width(), middle));
    }

    // A negative position means stopped, so no play line is drawn.
    if (m_playPosition >= 0) {
        const double x = xOf(m_playPosition);
        painter.fillRect(QRectF(x - 1, 0, 2, wave.height()), PlayColor);
    }
}

void WaveformView::resizeEvent(QResizeEvent *)
{
    const int scrollHeight = m_scroll->sizeHint().height();
    // The bar sits along the bottom at its preferred height, which is the height waveRect leaves
    // free.
    m_scroll->setGeometry(0, height() - scrollHeight, width(), scrollHeight);
    // Marker positions depend on the width, so they are placed again.
    placeMarkers();
}

void WaveformView::wheelEvent(QWheelEvent *event)
{
    // A standard wheel notch is 120 units, so steps is 1 per notch and fractional on finer
    // devices.
    const double steps = event->angleDelta().y() / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // Zooms about the time under the pointer; each notch multiplies by ZoomStep, so two
        // notches give 2.25.
        setZoom(m_zoom * std::pow(ZoomStep, steps), timeAt(event->position().x()));
    } else {
        // Each notch scrolls a tenth of the view; a positive delta moves earlier in time.
        setViewStart(m_viewStart - steps * visibleSeconds() / 10);
    }
    event->accept();
}

void WaveformView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_Space:
        emit playToggleRequested();
        break;
    case Qt::Key_BracketLeft:
        if (m_playPosition >= 0)
            setSelection(m_playPosition, std::max(selectionEnd(), m_playPosition));
        break;
    case Qt::Key_BracketRight:
        if (m_playPosition >= 0)
            setSelection(std::min(selectionStart(), m_playPosition), m_playPosition);
        break;
    default:
        // Other keys go to QWidget, which ignores them so they reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void WaveformView::mousePressEvent(QMouseEvent *event)
{
    // Only left presses on a track with a length start a drag.
    if (event->button() != Qt::LeftButton || m_duration <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on the waveform takes the nearer marker there and drags it on.
    const double time = timeAt(event->position().x());
    // The nearer marker wins and a tie goes to the start: with start at 2 s and end at 6 s, a
    // press at 4 s takes the start.
    m_dragged =
        std::abs(time - selectionStart()) <= std::abs(time - selectionEnd()) ? m_start : m_end;
    m_dragged->setFocus(Qt::MouseFocusReason);
    // The marker jumps to the press point, though its range may stop it short.
    dragMarkerTo(m_dragged, static_cast<int>(event->position().x()));
    event->accept();
}

void WaveformView::mouseMoveEvent(QMouseEvent *event)
{
    // Null unless a drag began with a press on the waveform, so other moves change nothing.
    if (m_dragged)
        dragMarkerTo(m_dragged, static_cast<int>(event->position().x()));
    event->accept();
}

void WaveformView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragged = nullptr;
    event->accept();
}
