#pragma once

#include "ui/widgets/resultGridItems.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The cells behind the result grid: two columns of text, each cell optionally carrying a push
// button and/or a progress bar. Rows here are the model's own, 0-based; the grid's header row is
// the horizontal header, so model row r is grid row r + 1.
class ResultGridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 2;

    enum Role
    {
        // The cell's own text, whatever item is drawn over it.
        CellTextRole = Qt::UserRole + 1,
        // A ResultGridButton, or an invalid QVariant when the cell has no button.
        ButtonRole,
        // A ResultGridBar, or an invalid QVariant when the cell has no progress bar.
        ProgressRole,
    };

    // Asked for the background of a data cell, with the grid's row number (first data row 1).
    using CellColorFunction = std::function<QColor(int row, int col)>;

    explicit ResultGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(int count);
    void clearRow(int row);

    void setText(int row, int col, const QString &text);
    QString text(int row, int col) const;

    void setButton(int row, int col, const QString &caption, QSize size);
    void removeButton(int row, int col);
    QString buttonCaption(int row, int col) const;
    bool hasButton(int row, int col) const;

    void setProgress(int row, int col, int minimum, int maximum);
    void removeProgress(int row, int col);
    bool hasProgress(int row, int col) const;

    // A longer account of the cell for its tooltip and accessible description; the cell's text
    // and what is drawn stay as they are.
    void setDetail(int row, int col, const QString &detail);
    QString detail(int row, int col) const;

    // A small picture before the cell's text (its decoration); a null icon removes it.
    void setIcon(int row, int col, const QIcon &icon);
    QIcon icon(int row, int col) const;

    void setHeaderText(int col, const QString &text);
    QString headerText(int col) const;

    void setCellColorFunction(CellColorFunction function);

private:
    struct ProgressRange
    {
        int minimum = 0;
        int maximum = 100;
    };
    struct Cell
    {
        QString text;
        std::optional<ResultGridButton> button;
        std::optional<ProgressRange> progress;
        QString detail;
        QIcon icon;
    };
    using Row = std::array<Cell, ColumnCount>;

    bool contains(int row, int col) const;
    const Cell *cellAt(int row, int col) const;
    Cell *cellAt(int row, int col);
    void cellChanged(int row, int col);
    // What the user sees in the cell: the button's caption, the bar's percentage, or the text.
    QString shownText(const Cell &cell) const;

    std::vector<Row> m_rows;
    std::array<QString, ColumnCount> m_headers;
    CellColorFunction m_cellColor;
};
