#pragma once

#include <QColor>
#include <QFont>

class QRadioButton;
class QWidget;

// Colours and fonts shared by the windows.
namespace Appearance {

inline const QColor PanelColour{0x9D, 0x93, 0xF7};
inline const QColor WindowColour{0xF0, 0xF0, 0xF0};
inline const QColor CreamColour{0xFF, 0xFB, 0xF0};
inline const QColor Maroon{0x80, 0x00, 0x00};
inline const QColor CheckMarkRed{0xFF, 0x00, 0x00};

// Tahoma with the given character height in pixels (a metric-compatible
// substitute where Tahoma is not installed).
QFont tahoma(int pixelHeight);

// Paints the widget's own background in colour.
void fillBackground(QWidget *widget, const QColor &colour);

// A cream edit, whether it is enabled or not.
void creamBase(QWidget *edit);

// The platform's radio indicator with a red mark in it while the button is chosen.
void redCheckMark(QRadioButton *button);

} // namespace Appearance
