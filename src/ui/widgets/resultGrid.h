#pragma once

#include "ui/widgets/resultGridDelegate.h"
#include "ui/widgets/resultGridModel.h"

#include <QTableView>

// The search-result grid: two columns under one fixed header row, with push buttons and progress
// bars painted into cells. Rows are numbered as the grid shows them: row 0 is the header row, data
// rows are 1 .. rowCount() - 1. Columns are 0 and 1. Every call belongs to the UI thread; calls
// naming a cell outside the grid do nothing.
class ResultGrid final : public QTableView
{
    Q_OBJECT

public:
    // The result list's columns: the track, and its download's button or bar.
    static constexpr int TitleColumn = 0;
    static constexpr int StatusColumn = 1;
    // The buttons of the status column, and the caption of the one that
    // starts a download.
    static constexpr int ButtonHeight = 18;
    static constexpr int DownloadButtonWidth = 70;
    static constexpr int PlayButtonWidth = 40;
    static inline const QString DownloadCaption = QStringLiteral("download");

    using CellColorFunction = ResultGridModel::CellColorFunction;

    explicit ResultGrid(QWidget *parent = nullptr);
    ResultGrid(const QString &firstHeader, const QString &secondHeader, QWidget *parent = nullptr);
    ~ResultGrid() override;

    ResultGrid(const ResultGrid &) = delete;
    ResultGrid &operator=(const ResultGrid &) = delete;

    // Rows including the header row, so never below 1.
    int rowCount() const;
    // Shrinking drops the rows with their items; growing adds empty rows.
    void setRowCount(int rows);
    // Empties the texts, buttons and progress bars of a data row.
    void clearRow(int row);

    // Row 0 addresses the header texts.
    void setCell(int col, int row, const QString &text);
    QString cell(int col, int row) const;
    // The text becomes the decimal number, which a progress bar in the cell shows.
    void setInts(int col, int row, int value);

    void setHeaderTexts(const QString &first, const QString &second);

    void setGridColumnWidth(int col, int px);
    int gridColumnWidth(int col) const;

    // A push button of the given size, centred in the cell.
    void addButton(int col, int row, int width, int height, const QString &caption);
    // The caption of the cell's button, empty when it has none.
    QString buttonText(int col, int row) const;
    void removeButton(int col, int row);
    // Where the cell's button is drawn, in viewport coordinates; empty when it has none.
    QRect buttonRect(int col, int row) const;

    // A bar over minimum..maximum showing the integer in the cell's text.
    void addProgress(int col, int row, int minimum, int maximum);
    void removeProgress(int col, int row);
    bool hasProgress(int col, int row) const;
    // One fill colour whatever the value, and the colour of the text lying on the fill.
    void setProgressColors(const QColor &bar, const QColor &textOnBar);

    // The tooltip and accessible description of a data cell; empty removes them.
    void setCellDetail(int col, int row, const QString &detail);
    QString cellDetail(int col, int row) const;

    // A small picture before a data cell's text; a null icon removes it.
    void setCellIcon(int col, int row, const QIcon &icon);

    // The data row the keyboard works on: the selected one, or 0 when none is.
    int selectedRow() const;

    // Asked for the background of every data cell as it is drawn; without it cells are white.
    void setCellColorFunction(CellColorFunction function);

signals:
    // A cell's button was clicked (press and release on it), or Space or Enter was pressed with
    // the button's row selected. Emitted from the event loop after the input event has been
    // handled, so a handler may run a nested event loop without holding up the grid's own event
    // handling.
    void buttonClicked(int col, int row);
    // The row's menu is wanted at globalPos: right button on the row, or the Menu key (Shift+F10)
    // on the selected row. The row is selected first.
    void rowMenuRequested(int row, const QPoint &globalPos);
    // Delete on the selected row.
    void rowDeleteRequested(int row);
    // Space or Enter on the selected row when its status cell has no button.
    void rowActivated(int row);
    // The copy key on the selected row.
    void rowCopyRequested(int row);
    // P on the selected row, or a double click on a title.
    void rowPreviewRequested(int row);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static constexpr int HeaderHeight = 20;
    static constexpr int DataRowHeight = 22;

    void setUpLook();
    void postButtonClick(const QModelIndex &index);
    // Emits a row signal from the event loop, after the input event has been handled, for as
    // long as the row still exists.
    void postRowSignal(int row, void (ResultGrid::*signal)(int));
    // Model row of a data row, or -1 for the header row and rows outside the grid.
    int modelRow(int row) const;

    ResultGridModel m_model;
    ResultGridDelegate m_delegate;
};
