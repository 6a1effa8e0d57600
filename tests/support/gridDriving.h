#pragma once

#include "ui/commands/rowMenu.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/resultGrid.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

// Drives the result grid of a test's main window as a user does: selecting a
// row, opening its menu by key or by mouse, and reading the menu's actions.
// Rows are numbered as the grid shows them (first data row 1).

inline void SelectRow(ResultGrid &grid, int row)
{
    grid.selectRow(row - 1);
    grid.setFocus();
}

// The Menu key on the selected row.
inline QMenu *RowMenuByKey(T_mainForm &form, int row)
{
    SelectRow(*form.AdvStringGrid, row);
    QTest::keyClick(form.AdvStringGrid, Qt::Key_Menu);
    return form.rowMenu().menu();
}

// The right button on the row's title.
inline QMenu *RowMenuByMouse(T_mainForm &form, int row)
{
    ResultGrid &grid = *form.AdvStringGrid;
    const QPoint at = grid.visualRect(grid.model()->index(row - 1, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &event);
    return form.rowMenu().menu();
}

// The actions' names as assistive technology reads them.
inline QStringList MenuActionNames(QMenu *menu)
{
    QStringList names;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; accessible && i < accessible->childCount(); ++i)
        names.append(accessible->child(i)->text(QAccessible::Name));
    return names;
}

inline QAction *MenuAction(QMenu *menu, const QString &text)
{
    for (QAction *candidate : menu->actions()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}
