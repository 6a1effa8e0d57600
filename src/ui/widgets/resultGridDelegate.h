#pragma once

#include <QColor>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QStyleOptionViewItem;

// Paints the result grid's cells: the text, a push button or a progress bar drawn by the style
// (no widget per cell), and the grid lines. Reports a click on a painted button.
class ResultGridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ResultGridDelegate(QObject *parent = nullptr);

    // Where a button of the given size sits in a cell: centred both ways, never outside the cell.
    // paint() and the mouse hit test both use it, so what is drawn is what reacts.
    static QRect buttonRect(const QRect &cell, QSize size);
    static QRect progressRect(const QRect &cell);

    void setGridLineColor(const QColor &color);
    // The bar's fill, and the colour of the text where it lies on the fill.
    void setProgressColors(const QColor &bar, const QColor &textOnBar);

    // The cell whose button is held down, drawn sunken until the mouse is released.
    QModelIndex pressedIndex() const { return m_pressed; }
    void cancelPress();

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void buttonClicked(const QModelIndex &index);

private:
    void paintProgress(QPainter *painter, const QStyleOptionViewItem &option,
                       const QVariant &bar) const;
    void paintButton(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index, const QVariant &button) const;
    void paintGridLines(QPainter *painter, const QRect &cell) const;

    QPersistentModelIndex m_pressed;
    QColor m_gridLineColor{0xF0, 0xEC, 0xEC};
    QColor m_barColor;
    QColor m_textOnBarColor{Qt::black};
};
