/*
 * Widget styling helpers: a pixel-sized Tahoma font that falls back to any sans-serif face, a
 * filled window background, and a cream base colour for edit fields.
 */
#include "app/appearance.h"

#include <QPalette>
#include <QWidget>

namespace Appearance {

QFont tahoma(int pixelHeight)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void creamBase(QWidget *edit)
{
    QPalette p = edit->palette();
    // All three groups are set, so the cream stays when the edit loses focus or is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, CreamColour);
    edit->setPalette(p);
}

} // namespace Appearance
