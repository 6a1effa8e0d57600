#include "ui/forms/appearance.h"

#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace Appearance {

namespace {

// Leaves the indicator to the platform's style and paints the mark over it,
// so the mark is red whatever colour the style would give it.
class RedCheckMarkStyle final : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorRadioButton || !(option->state & State_On))
            return;
        const QRectF area(option->rect);
        const qreal diameter = std::max<qreal>(3.0, std::min(area.width(), area.height()) / 2.0);
        QRectF mark(0.0, 0.0, diameter, diameter);
        mark.moveCenter(area.center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(CheckMarkRed);
        painter->drawEllipse(mark);
        painter->restore();
    }
};

} // namespace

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
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, CreamColour);
    edit->setPalette(p);
}

void redCheckMark(QRadioButton *button)
{
    // Owned by the button; the button lets go of it when either is destroyed.
    auto *style = new RedCheckMarkStyle;
    style->setParent(button);
    button->setStyle(style);
}

} // namespace Appearance
