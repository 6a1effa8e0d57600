/*
 * Turns a focusable slider into a thin coloured line with a grip, whose value is a time in
 * milliseconds. The constructor connects valueChanged to describeValue, so the tooltip and the
 * accessible description follow every change of value. Arrow keys step the value through the
 * slider's own actions. Vertical and page keys are ignored, so they pass on to the parent. A left
 * press starts a drag and sets the slider down. After that, moves only emit dragged with the
 * pointer's x in the parent's coordinates, and the parent turns x into a time and calls setValue.
 */
#include "ui/widgets/waveformMarker.h"

#include "media/mediaTime.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

WaveformMarker::WaveformMarker(const QString &accessibleName, const QColor &color, QWidget *parent)
    : QAbstractSlider(parent), m_color(color)
{
    setAccessibleName(accessibleName);
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeHorCursor);
    setSingleStep(FineStepMs);
    setPageStep(CoarseStepMs);
    setFixedWidth(HandleWidth);
    connect(this, &QAbstractSlider::valueChanged, this, &WaveformMarker::describeValue);
    // Called once directly because no valueChanged fires during construction, so the description
    // exists before the first change.
    describeValue();
}

void WaveformMarker::describeValue()
{
    // The value is in milliseconds; dividing by 1000.0 keeps the fraction, so 1500 becomes 1.5
    // seconds.
    setAccessibleDescription(MediaTime::format(value() / 1000.0));
    setToolTip(accessibleName() + QStringLiteral(": ") + MediaTime::format(value() / 1000.0));
}

void WaveformMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int middle = width() / 2;
    const QColor line = m_color;
    // A two-pixel line centred on the widget: with the fixed width of 9, middle is 4 and the line
    // covers x 3 and 4.
    painter.fillRect(QRect(middle - 1, 0, 2, height()), line);
    // A grip at the top, filled when the marker has the keyboard.
    const QRect grip(0, 0, width(), 14);
    painter.setPen(line.darker(130));
    painter.setBrush(hasFocus() ? line : line.lighter(160));
    painter.drawRect(grip.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void WaveformMarker::keyPressEvent(QKeyEvent *event)
{
    const bool coarse = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        // triggerAction moves the value through setValue, which clamps it to the range the parent
        // set, so key steps stop at the same limits as drags.
        triggerAction(coarse ? SliderPageStepSub : SliderSingleStepSub);
        event->accept();
        return;
    case Qt::Key_Right:
        triggerAction(coarse ? SliderPageStepAdd : SliderSingleStepAdd);
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Left to the waveform: up and down mean nothing to a time.
        event->ignore();
        return;
    default:
        QAbstractSlider::keyPressEvent(event);
    }
}

void WaveformMarker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    setSliderDown(true);
    event->accept();
}

void WaveformMarker::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // The waveform knows the time under a point; the marker only reports
    // where the pointer is, in the waveform's coordinates.
    const QPoint inParent = mapToParent(event->position().toPoint());
    emit dragged(inParent.x());
    event->accept();
}

void WaveformMarker::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a left press still accepts the event but leaves the slider state alone.
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);
    }
    event->accept();
}
