#include "ui/forms/windowPlacement.h"

#include <algorithm>

QPoint CentredTopLeft(const QRect &frame, const QRect &available)
{
    QRect placed = frame;
    placed.moveCenter(available.center());
    // A frame too large for the area overhangs to the right and the bottom.
    return {std::max(placed.left(), available.left()), std::max(placed.top(), available.top())};
}
