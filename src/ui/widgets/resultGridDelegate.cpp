/*
 * Draws each result-grid cell through the widget's style rather than child widgets. paint() lets
 * the style draw the item background and text, lays a progress bar and/or a push button over it
 * from the model's ProgressRole and ButtonRole, then adds the right and bottom grid lines.
 * editorEvent() turns a left press and release on one cell's button rectangle into buttonClicked,
 * keeping the armed cell in m_pressed so paint() draws that button sunken in between. buttonRect()
 * serves both painting and hit testing.
 */
#include "ui/widgets/resultGridDelegate.h"

#include "ui/widgets/resultGridItems.h"
#include "ui/widgets/resultGridModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

namespace {
QStyle *styleFor(const QStyleOptionViewItem &option)
{
    // Falls back to the application style when the option names no widget.
    return option.widget ? option.widget->style() : QApplication::style();
}
} // namespace

ResultGridDelegate::ResultGridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect ResultGridDelegate::buttonRect(const QRect &cell, QSize size)
{
    // A 70x18 button in a 100x22 cell at (0,0) lands at (15,2); in a cell 60 pixels wide x becomes
    // -5, and the intersection trims the button to the cell's left edge.
    const QRect button(cell.x() + (cell.width() - size.width()) / 2,
                       cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
    return button.intersected(cell);
}

QRect ResultGridDelegate::progressRect(const QRect &cell)
{
    // Leaves room for the grid line on the right and bottom edges.
    return cell.adjusted(2, 2, -3, -3);
}

void ResultGridDelegate::setGridLineColor(const QColor &color)
{
    m_gridLineColor = color;
}

void ResultGridDelegate::setProgressColors(const QColor &bar, const QColor &textOnBar)
{
    m_barColor = bar;
    m_textOnBarColor = textOnBar;
}

void ResultGridDelegate::cancelPress()
{
    // With nothing armed, the next release in any cell emits no click.
    m_pressed = QPersistentModelIndex();
}

void ResultGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // Works on a copy so the caller's option stays untouched; dropping the focus state keeps the
    // style from drawing a focus rectangle.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.state &= ~QStyle::State_HasFocus;

    const QVariant button = index.data(ResultGridModel::ButtonRole);
    const QVariant bar = index.data(ResultGridModel::ProgressRole);
    if (button.isValid() || bar.isValid()) {
        // The display text of such a cell names the painted item; the item itself shows it.
        item.text.clear();
    }
    // Background, selection, icon and any remaining text go down first, so the bar and button are
    // drawn over them.
    styleFor(option)->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    if (bar.isValid()) {
        paintProgress(painter, option, bar);
    }
    if (button.isValid()) {
        paintButton(painter, option, index, button);
    }
    paintGridLines(painter, option.rect);
}

void ResultGridDelegate::paintProgress(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QVariant &barValue) const
{
    const auto bar = barValue.value<ResultGridBar>();
    QStyleOptionProgressBar progress;
    progress.initFrom(option.widget);
    progress.rect = progressRect(option.rect);
    progress.fontMetrics = option.fontMetrics;
    progress.minimum = bar.minimum;
    progress.maximum = bar.maximum;
    progress.progress = bar.value;
    progress.text = bar.text;
    progress.textVisible = true;
    progress.textAlignment = Qt::AlignCenter;
    progress.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    progress.palette.setCurrentColorGroup(QPalette::Active);
    // Without a colour from setProgressColors, the style's own highlight fills the bar.
    if (m_barColor.isValid()) {
        progress.palette.setColor(QPalette::Highlight, m_barColor);
    }
    progress.palette.setColor(QPalette::HighlightedText, m_textOnBarColor);
    progress.palette.setColor(QPalette::Text, Qt::black);
    progress.palette.setColor(QPalette::WindowText, Qt::black);
    styleFor(option)->drawControl(QStyle::CE_ProgressBar, &progress, painter, option.widget);
}

void ResultGridDelegate::paintButton(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index, const QVariant &buttonValue) const
{
    const auto button = buttonValue.value<ResultGridButton>();
    QStyleOptionButton push;
    push.initFrom(option.widget);
    push.rect = buttonRect(option.rect, button.size);
    push.fontMetrics = option.fontMetrics;
    push.text = button.caption;
    // Always the enabled look, also while the grid itself is disabled.
    push.palette.setCurrentColorGroup(QPalette::Active);
    push.state = QStyle::State_Enabled;
    // Only the armed cell draws sunken; every other button stays raised.
    push.state |=
        (m_pressed.isValid() && m_pressed == index) ? QStyle::State_Sunken : QStyle::State_Raised;
    styleFor(option)->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
}

void ResultGridDelegate::paintGridLines(QPainter *painter, const QRect &cell) const
{
    painter->save();
    painter->setPen(QPen(m_gridLineColor, 0));
    // Each cell draws only its right and bottom edges; the neighbouring cells' lines close the
    // other sides.
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

bool ResultGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QVariant button = index.data(ResultGridModel::ButtonRole);
    // Only the left button counts, inside the same rectangle paint() uses; a double click there
    // arms the button just as a press does.
    const bool onButton = mouse->button() == Qt::LeftButton && button.isValid() &&
                          buttonRect(option.rect, button.value<ResultGridButton>().size)
                              .contains(mouse->position().toPoint());

    if (type == QEvent::MouseButtonRelease) {
        const bool wasPressed = m_pressed.isValid() && m_pressed == index;
        // Whichever cell receives the release clears the armed press, so a press that ends on
        // another cell emits nothing, and the release is reported as handled only where the press
        // was armed.
        m_pressed = QPersistentModelIndex();
        if (wasPressed && onButton) {
            emit buttonClicked(index);
        }
        return wasPressed;
    }

    // A press on the button arms it; the click happens on the release, like a real push button.
    if (onButton) {
        // The persistent index follows the cell if rows are inserted or removed before the
        // release.
        m_pressed = index;
        return true;
    }
    return false;
}
