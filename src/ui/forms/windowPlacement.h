#pragma once

#include <QPoint>
#include <QRect>

// Where a window's frame goes when first shown: centred on the screen's
// available area, but never with its title bar or its top-left corner off
// that area, so a window larger than the screen can still be moved. The
// frame's size is never changed.
QPoint CentredTopLeft(const QRect &frame, const QRect &available);
