/*
 * Holds the grid's cells as a vector of two-cell rows plus two header strings, and serves them to
 * the view through data() and headerData(). Each setter checks bounds through cellAt(), which
 * returns null outside the table, then announces the change with dataChanged or headerDataChanged
 * so views repaint. What a cell shows is derived on request: the button caption, else the bar
 * percentage computed from the cell text, else the text, so changing the text alone updates a bar.
 * The colour function is held here and called for each cell while painting.
 */
#include "ui/widgets/resultGridModel.h"

#include <algorithm>

ResultGridModel::ResultGridModel(QObject *parent) : QAbstractTableModel(parent) {}

int ResultGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultGridModel::data(const QModelIndex &index, int role) const
{
    // An index belonging to another model yields no data.
    const Cell *cell = index.model() == this ? cellAt(index.row(), index.column()) : nullptr;
    if (!cell) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownText(*cell);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // An empty detail gives an invalid QVariant, so no tooltip appears.
        return cell->detail.isEmpty() ? QVariant() : QVariant(cell->detail);
    case Qt::DecorationRole:
        return cell->icon.isNull() ? QVariant() : QVariant(cell->icon);
    case CellTextRole:
        return cell->text;
    case ButtonRole:
        return cell->button ? QVariant::fromValue(*cell->button) : QVariant();
    case ProgressRole:
        // Rebuilt from the current text on each request; no bar is stored.
        return cell->progress ? QVariant::fromValue(resultGridBar(
                                    cell->progress->minimum, cell->progress->maximum, cell->text))
                              : QVariant();
    case Qt::BackgroundRole:
        if (m_cellColor) {
            // Model row 0 is grid row 1, the numbering the colour function expects; an invalid
            // colour leaves the default background.
            const QColor color = m_cellColor(index.row() + 1, index.column());
            if (color.isValid()) {
                return color;
            }
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_headers[section];
    case Qt::AccessibleTextRole:
        // The accessible name drops the surrounding spaces the shown header may carry.
        return m_headers[section].trimmed();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ResultGridModel::setRows(int count)
{
    const int current = rowCount();
    // A negative count becomes 0; an equal count does nothing.
    count = std::max(count, 0);
    if (count > current) {
        // Growing from 3 to 5 inserts model rows 3..4; the resize sits between begin and end so
        // attached views stay in step.
        beginInsertRows({}, current, count - 1);
        m_rows.resize(static_cast<std::size_t>(count));
        endInsertRows();
    } else if (count < current) {
        // Shrinking from 5 to 2 removes rows 2..4 together with everything their cells held.
        beginRemoveRows({}, count, current - 1);
        m_rows.resize(static_cast<std::size_t>(count));
        endRemoveRows();
    }
}

void ResultGridModel::clearRow(int row)
{
    if (!contains(row, 0)) {
        return;
    }
    // Assigning a default Row drops the text, button, bar, detail and icon of both cells at once.
    m_rows[static_cast<std::size_t>(row)] = Row{};
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ResultGridModel::setText(int row, int col, const QString &text)
{
    if (Cell *cell = cellAt(row, col)) {
        cell->text = text;
        // cellChanged names no roles, so views refresh everything the cell shows.
        cellChanged(row, col);
    }
}

QString ResultGridModel::text(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? cell->text : QString();
}

void ResultGridModel::setButton(int row, int col, const QString &caption, QSize size)
{
    if (Cell *cell = cellAt(row, col)) {
        cell->button = ResultGridButton{caption, size};
        cellChanged(row, col);
    }
}

void ResultGridModel::removeButton(int row, int col)
{
    Cell *cell = cellAt(row, col);
    // Removing a button the cell lacks emits nothing.
    if (cell && cell->button) {
        cell->button.reset();
        cellChanged(row, col);
    }
}

QString ResultGridModel::buttonCaption(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell && cell->button ? cell->button->caption : QString();
}

bool ResultGridModel::hasButton(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell && cell->button;
}

void ResultGridModel::setProgress(int row, int col, int minimum, int maximum)
{
    if (Cell *cell = cellAt(row, col)) {
        cell->progress = ProgressRange{minimum, maximum};
        cellChanged(row, col);
    }
}

void ResultGridModel::removeProgress(int row, int col)
{
    Cell *cell = cellAt(row, col);
    if (cell && cell->progress) {
        cell->progress.reset();
        cellChanged(row, col);
    }
}

bool ResultGridModel::hasProgress(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell && cell->progress;
}

void ResultGridModel::setDetail(int row, int col, const QString &detail)
{
    Cell *cell = cellAt(row, col);
    // Only a real change is signalled, and only for the two roles the detail feeds.
    if (cell && cell->detail != detail) {
        cell->detail = detail;
        const QModelIndex changed = index(row, col);
        emit dataChanged(changed, changed, {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    }
}

QString ResultGridModel::detail(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? cell->detail : QString();
}

void ResultGridModel::setIcon(int row, int col, const QIcon &icon)
{
    Cell *cell = cellAt(row, col);
    // A change is seen when null-ness or the cache key differs, so setting the same icon again
    // emits nothing.
    if (cell &&
        (cell->icon.isNull() != icon.isNull() || cell->icon.cacheKey() != icon.cacheKey())) {
        cell->icon = icon;
        const QModelIndex changed = index(row, col);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

QIcon ResultGridModel::icon(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? cell->icon : QIcon();
}

void ResultGridModel::setHeaderText(int col, const QString &text)
{
    if (col < 0 || col >= ColumnCount) {
        return;
    }
    m_headers[col] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

QString ResultGridModel::headerText(int col) const
{
    return col >= 0 && col < ColumnCount ? m_headers[col] : QString();
}

void ResultGridModel::setCellColorFunction(CellColorFunction function)
{
    m_cellColor = std::move(function);
    // With no rows, index(0, 0) would be invalid, so nothing is signalled.
    if (!m_rows.empty()) {
        // Any cell's background may depend on the new function, so the whole table is marked for
        // that role.
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
    }
}

bool ResultGridModel::contains(int row, int col) const
{
    return row >= 0 && row < rowCount() && col >= 0 && col < ColumnCount;
}

const ResultGridModel::Cell *ResultGridModel::cellAt(int row, int col) const
{
    // The cast to size_t comes after the bounds check, so the row is non-negative there.
    return contains(row, col) ? &m_rows[static_cast<std::size_t>(row)][col] : nullptr;
}

ResultGridModel::Cell *ResultGridModel::cellAt(int row, int col)
{
    return contains(row, col) ? &m_rows[static_cast<std::size_t>(row)][col] : nullptr;
}

void ResultGridModel::cellChanged(int row, int col)
{
    const QModelIndex changed = index(row, col);
    emit dataChanged(changed, changed);
}

QString ResultGridModel::shownText(const Cell &cell) const
{
    // A button outranks a bar when a cell holds both.
    if (cell.button) {
        return cell.button->caption;
    }
    if (cell.progress) {
        return resultGridBar(cell.progress->minimum, cell.progress->maximum, cell.text).text;
    }
    return cell.text;
}
