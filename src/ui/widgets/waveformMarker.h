#pragma once

#include <QAbstractSlider>

// One end of the waveform's selection: a thin handle over the waveform that
// the mouse drags and the keyboard nudges. Its value is the marker's time in
// milliseconds. Being a slider, assistive technology reads its name and value,
// and the description spells the time as the editor shows it.
class WaveformMarker final : public QAbstractSlider
{
    Q_OBJECT

public:
    static constexpr int HandleWidth = 9;
    // The arrow keys move by a tenth of a second, with Shift by a second.
    static constexpr int FineStepMs = 100;
    static constexpr int CoarseStepMs = 1000;

    WaveformMarker(const QString &accessibleName, const QColor &color, QWidget *parent);

signals:
    // The mouse drags the marker to x, in the parent's coordinates; the parent
    // knows which time lies there.
    void dragged(int x);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void describeValue();

    QColor m_color;
    bool m_dragging = false;
};
