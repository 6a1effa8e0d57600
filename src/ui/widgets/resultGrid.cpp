/*
 * Shows search results as a table view over its own model and delegate, addressed with row 0 as
 * the header and rows 1 and up as model rows 0 and up; modelRow maps any row out of range to -1.
 * Delete, preview, copy, activation and cell-button clicks become signals posted through the event
 * queue with persistent indexes, so handlers run after the current event with the row's current
 * number, or not at all if the row is gone. Buttons and progress bars live in the model and are
 * drawn by the delegate.
 */
#include "ui/widgets/resultGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

ResultGrid::ResultGrid(QWidget *parent)
    : ResultGrid(QStringLiteral("  Title"), QStringLiteral("          Status"), parent)
{
}

ResultGrid::ResultGrid(const QString &firstHeader, const QString &secondHeader, QWidget *parent)
    : QTableView(parent)
{
    setHeaderTexts(firstHeader, secondHeader);
    // Model and delegate are members owned by the grid, not by the view, which is why the
    // destructor detaches them first.
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setUpLook();

    // Delegate clicks go through postButtonClick, so mouse and keyboard presses arrive queued and
    // rechecked the same way.
    connect(&m_delegate, &ResultGridDelegate::buttonClicked, this, &ResultGrid::postButtonClick);
}

ResultGrid::~ResultGrid()
{
    // The view must let go of its model and delegate before these members are destroyed.
    setItemDelegate(nullptr);
    setModel(nullptr);
}

void ResultGrid::setUpLook()
{
    setAccessibleName(tr("Search results"));

    QFont gridFont(QStringLiteral("Tahoma"));
    gridFont.setPixelSize(11);
    setFont(gridFont);

    QPalette colors = palette();
    // The same colours in all three groups keep the grid white with black text when unfocused or
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Base, Qt::white);
        colors.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(colors);

    setShowGrid(false); // the delegate draws the lines in their own colour
    setWordWrap(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the next control; the arrows move inside.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCornerButtonEnabled(false);

    QHeaderView *rows = verticalHeader();
    rows->hide();
    // A minimum of 1 lets DataRowHeight apply even if it is below the style's default minimum.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(DataRowHeight);

    QHeaderView *header = horizontalHeader();
    header->setFixedHeight(HeaderHeight);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Headers do not react to clicks, so there is no sorting by clicking a column.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Flat header cells, ruled in a darker line than the body.
    header->setStyleSheet(QStringLiteral(
        "QHeaderView { background-color: white; }"
        "QHeaderView::section { background-color: #F0F0F0; color: black; padding: 0px;"
        " border: none; border-right: 1px solid #D1D2D4; border-bottom: 1px solid #D1D2D4; }"));

    m_delegate.setGridLineColor(QColor(0xF0, 0xEC, 0xEC));
}

int ResultGrid::rowCount() const
{
    // Includes the header row: an empty model gives 1, and setRowCount(5) leaves 4 data rows so
    // this returns 5.
    return m_model.rowCount() + 1;
}

void ResultGrid::setRowCount(int rows)
{
    // Counts of 0 or less clamp to 1, which leaves only the header.
    m_model.setRows(std::max(rows, 1) - 1);
}

void ResultGrid::clearRow(int row)
{
    m_model.clearRow(modelRow(row));
}

void ResultGrid::setCell(int col, int row, const QString &text)
{
    // Row 0 writes the header text of that column instead of a data cell.
    if (row == 0) {
        m_model.setHeaderText(col, text);
    } else {
        m_model.setText(modelRow(row), col, text);
    }
}

QString ResultGrid::cell(int col, int row) const
{
    return row == 0 ? m_model.headerText(col) : m_model.text(modelRow(row), col);
}

void ResultGrid::setInts(int col, int row, int value)
{
    setCell(col, row, QString::number(value));
}

void ResultGrid::setHeaderTexts(const QString &first, const QString &second)
{
    m_model.setHeaderText(0, first);
    m_model.setHeaderText(1, second);
}

void ResultGrid::setGridColumnWidth(int col, int px)
{
    setColumnWidth(col, px);
}

int ResultGrid::gridColumnWidth(int col) const
{
    return columnWidth(col);
}

void ResultGrid::addButton(int col, int row, int width, int height, const QString &caption)
{
    m_model.setButton(modelRow(row), col, caption, QSize(width, height));
}

QString ResultGrid::buttonText(int col, int row) const
{
    return m_model.buttonCaption(modelRow(row), col);
}

void ResultGrid::removeButton(int col, int row)
{
    const QModelIndex index = m_model.index(modelRow(row), col);
    // A press held on the button being removed is cancelled first, so the delegate is not left
    // pressing a cell without a button.
    if (index.isValid() && index == m_delegate.pressedIndex()) {
        m_delegate.cancelPress();
    }
    m_model.removeButton(modelRow(row), col);
}

QRect ResultGrid::buttonRect(int col, int row) const
{
    const QModelIndex index = m_model.index(modelRow(row), col);
    const QVariant button = m_model.data(index, ResultGridModel::ButtonRole);
    // A cell without a button has an empty rectangle.
    if (!button.isValid()) {
        return {};
    }
    // In viewport coordinates, computed from the cell's visible rectangle and the button's stored
    // size.
    return ResultGridDelegate::buttonRect(visualRect(index), button.value<ResultGridButton>().size);
}

void ResultGrid::addProgress(int col, int row, int minimum, int maximum)
{
    m_model.setProgress(modelRow(row), col, minimum, maximum);
}

void ResultGrid::removeProgress(int col, int row)
{
    m_model.removeProgress(modelRow(row), col);
}

bool ResultGrid::hasProgress(int col, int row) const
{
    return m_model.hasProgress(modelRow(row), col);
}

void ResultGrid::setProgressColors(const QColor &bar, const QColor &textOnBar)
{
    m_delegate.setProgressColors(bar, textOnBar);
    viewport()->update();
}

void ResultGrid::setCellDetail(int col, int row, const QString &detail)
{
    m_model.setDetail(modelRow(row), col, detail);
}

QString ResultGrid::cellDetail(int col, int row) const
{
    return m_model.detail(modelRow(row), col);
}

void ResultGrid::setCellIcon(int col, int row, const QIcon &icon)
{
    m_model.setIcon(modelRow(row), col, icon);
}

int ResultGrid::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows(StatusColumn);
    // 0 means nothing is selected; otherwise the model row plus one, matching the grid's row
    // numbering.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void ResultGrid::setCellColorFunction(CellColorFunction function)
{
    m_model.setCellColorFunction(std::move(function));
}

void ResultGrid::contextMenuEvent(QContextMenuEvent *event)
{
    int row = selectedRow();
    // A mouse request first selects the row under the pointer; a keyboard request uses the current
    // selection.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid()) {
            return;
        }
        selectRow(index.row());
        row = index.row() + 1;
    }
    // No row means the event is left unaccepted and no signal is emitted.
    if (row == 0) {
        return;
    }
    event->accept();
    emit rowMenuRequested(row, event->globalPos());
}

void ResultGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int row = selectedRow();
    // The context-menu key, or Shift+F10 with no other modifier.
    const bool menuKey =
        key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (row != 0 && menuKey) {
        // The menu opens at the centre of the selected row's status cell, mapped from viewport to
        // screen coordinates.
        const QRect cell = visualRect(m_model.index(row - 1, StatusColumn));
        event->accept();
        emit rowMenuRequested(row, viewport()->mapToGlobal(cell.center()));
        return;
    }
    if (row != 0 && key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        postRowSignal(row, &ResultGrid::rowDeleteRequested);
        return;
    }
    if (row != 0 && key == Qt::Key_P && event->modifiers() == Qt::NoModifier) {
        event->accept();
        postRowSignal(row, &ResultGrid::rowPreviewRequested);
        return;
    }
    if (row != 0 && event->matches(QKeySequence::Copy)) {
        event->accept();
        postRowSignal(row, &ResultGrid::rowCopyRequested);
        return;
    }
    if (row != 0 && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Space, Return or Enter presses the row's status button if it has one, else activates the
        // row; both go through the queue.
        if (m_model.hasButton(row - 1, StatusColumn)) {
            postButtonClick(m_model.index(row - 1, StatusColumn));
        } else {
            postRowSignal(row, &ResultGrid::rowActivated);
        }
        event->accept();
        return;
    }
    // Arrows and every other key keep the table's own handling.
    QTableView::keyPressEvent(event);
}

void ResultGrid::postRowSignal(int row, void (ResultGrid::*signal)(int))
{
    // A persistent index follows the row if rows are inserted or removed before delivery, and
    // becomes invalid if the row itself is removed.
    const QPersistentModelIndex target(m_model.index(row - 1, StatusColumn));
    QMetaObject::invokeMethod(
        this,
        [this, target, signal] {
            if (target.isValid()) {
                // Emits the row number as it is at delivery time, counting from 1.
                emit(this->*signal)(target.row() + 1);
            }
        },
        Qt::QueuedConnection);
}

void ResultGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken before the base class handles the release; afterwards any press still held is
    // cancelled and its cell repainted so it stops showing pressed.
    const QPersistentModelIndex pressed = m_delegate.pressedIndex();
    QTableView::mouseReleaseEvent(event);
    // A release away from the pressed cell never reaches the delegate for that cell.
    if (pressed.isValid()) {
        m_delegate.cancelPress();
        update(pressed);
    }
}

void ResultGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The cell is found before the base class runs; only a left double-click on the title column
    // asks for a preview.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == TitleColumn)
        postRowSignal(index.row() + 1, &ResultGrid::rowPreviewRequested);
}

void ResultGrid::postButtonClick(const QModelIndex &index)
{
    const QPersistentModelIndex clicked(index);
    QMetaObject::invokeMethod(
        this,
        [this, clicked] {
            // The row may have lost its button, or moved, while the click was queued.
            if (clicked.isValid() && m_model.hasButton(clicked.row(), clicked.column())) {
                emit buttonClicked(clicked.column(), clicked.row() + 1);
            }
        },
        Qt::QueuedConnection);
}

int ResultGrid::modelRow(int row) const
{
    // Example: with rowCount 5, rows 1 to 4 map to 0 to 3, while 0, 5 or any negative row give -1,
    // which is never a valid model row.
    return row >= 1 && row < rowCount() ? row - 1 : -1;
}
