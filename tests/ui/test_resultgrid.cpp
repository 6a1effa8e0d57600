/*
 * Tests ResultGrid, a table widget whose row 0 is a header held by the grid itself. The model
 * therefore starts at data row 1: grid row r is model row r - 1. Each cell holds text and can also
 * hold a button or a progress bar. These tests check bounds handling, how shrinking the grid and
 * clearing a row drop items, what text views and accessibility report, and row colouring through a
 * callback. They also check that a mouse click or a key press on a button emits buttonClicked with
 * the grid's column and row, and that a held button is drawn differently.
 */
#include "ui/widgets/resultGrid.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>

namespace {
// The colour the callback returns for even rows; the pixel check compares against it directly.
const QColor EvenRowColor(0xD3, 0xD3, 0xD3);

// Even grid rows are grey and odd rows white, whatever the column. For example, row 2 is grey and
// row 3 is white.
QColor alternatingRows(int row, int)
{
    return row % 2 == 0 ? EvenRowColor : QColor(Qt::white);
}

// A shown grid with `dataRows` rows, each with a title and a "download" button in column 1.
std::unique_ptr<ResultGrid> shownGrid(int dataRows)
{
    // The size and column widths leave room around each 70×18 button, so the centring and click
    // tests have space beside it.
    auto grid = std::make_unique<ResultGrid>();
    grid->resize(674, 332);
    grid->setGridColumnWidth(0, 300);
    grid->setGridColumnWidth(1, 100);
    // The row count includes the header, so shownGrid(3) makes 4 rows with data in rows 1 to 3.
    grid->setRowCount(dataRows + 1);
    for (int row = 1; row <= dataRows; ++row) {
        grid->setCell(0, row, QStringLiteral("Artist %1 --- Title").arg(row));
        grid->addButton(1, row, 70, 18, QStringLiteral("download"));
    }
    grid->show();
    return grid;
}

// Converts a grid row to a model row: grid row 2 reads model row 1. Row 0, the header, has no
// model row.
QString shownText(const ResultGrid &grid, int col, int row, int role = Qt::DisplayRole)
{
    return grid.model()->index(row - 1, col).data(role).toString();
}
} // namespace

class TestResultGrid : public QObject
{
    Q_OBJECT

private slots:
    void rowCountIncludesHeader();
    void shrinkingDropsRowItems();
    void clearRowEmptiesTextsAndItems();
    void buttonsAreAddedReadAndRemoved();
    void cellsOutsideTheGridAreIgnored();
    void progressShowsCellInteger_data();
    void progressShowsCellInteger();
    void cellsReportWhatIsShown_data();
    void cellsReportWhatIsShown();
    void accessibleTableReportsCellTexts();
    void cellColourComesFromCallback();
    void mouseClickOnButton_data();
    void mouseClickOnButton();
    void keyPressesSelectedRowsButton_data();
    void keyPressesSelectedRowsButton();
    void clickOnButtonRemovedMeanwhileIsDropped();
    void heldButtonDrawsSunken();
    void buttonsLookEnabledInDisabledGrid();
};

// The header always exists: a new grid counts 1 row, and setRowCount(0) still leaves 1. The model
// has one row fewer than the grid.
void TestResultGrid::rowCountIncludesHeader()
{
    ResultGrid grid;
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.cell(0, 0), QStringLiteral("  Title"));
    QCOMPARE(grid.cell(1, 0), QStringLiteral("          Status"));

    grid.setRowCount(10);
    QCOMPARE(grid.rowCount(), 10);
    QCOMPARE(grid.model()->rowCount(), 9);

    grid.setRowCount(0);
    QCOMPARE(grid.rowCount(), 1);
}

// Shrinking to 3 rows discards rows 3 to 5, with their texts, buttons and progress bars. Growing
// back to 6 brings them back blank, while row 2 keeps its text.
void TestResultGrid::shrinkingDropsRowItems()
{
    ResultGrid grid;
    grid.setRowCount(6);
    grid.setCell(0, 5, QStringLiteral("gone"));
    grid.addButton(1, 5, 70, 18, QStringLiteral("download"));
    grid.addProgress(1, 4, 0, 100);
    grid.setCell(0, 2, QStringLiteral("kept"));

    grid.setRowCount(3);
    grid.setRowCount(6);

    QCOMPARE(grid.cell(0, 5), QString());
    QCOMPARE(grid.buttonText(1, 5), QString());
    QVERIFY(!grid.hasProgress(1, 4));
    QCOMPARE(grid.cell(0, 2), QStringLiteral("kept"));
}

// clearRow removes everything in one row: its texts, its button and its progress bar. The view
// then shows nothing there instead of "42%".
void TestResultGrid::clearRowEmptiesTextsAndItems()
{
    ResultGrid grid;
    grid.setRowCount(4);
    for (int row : {2, 3}) {
        grid.setCell(0, row, QStringLiteral("title"));
        grid.addButton(1, row, 70, 18, QStringLiteral("download"));
        grid.addProgress(1, row, 0, 100);
        grid.setInts(1, row, 42);
    }

    grid.clearRow(2);

    QCOMPARE(grid.cell(0, 2), QString());
    QCOMPARE(grid.cell(1, 2), QString());
    QCOMPARE(grid.buttonText(1, 2), QString());
    QVERIFY(!grid.hasProgress(1, 2));
    QCOMPARE(shownText(grid, 1, 2), QString());
    // The neighbour keeps everything.
    QCOMPARE(grid.cell(0, 3), QStringLiteral("title"));
    QCOMPARE(grid.buttonText(1, 3), QStringLiteral("download"));
    QVERIFY(grid.hasProgress(1, 3));
}

// After a button is removed, it has no text and an empty rectangle. A button added again may have
// a new size and text.
void TestResultGrid::buttonsAreAddedReadAndRemoved()
{
    auto grid = shownGrid(3);
    QCOMPARE(grid->buttonText(1, 2), QStringLiteral("download"));

    grid->removeButton(1, 2);
    QCOMPARE(grid->buttonText(1, 2), QString());
    QVERIFY(grid->buttonRect(1, 2).isEmpty());

    grid->addButton(1, 2, 40, 18, QStringLiteral("play"));
    QCOMPARE(grid->buttonText(1, 2), QStringLiteral("play"));
    // Model row 1 is grid row 2, the row the button was added to.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    const QRect button = grid->buttonRect(1, 2);
    QCOMPARE(button.size(), QSize(40, 18));
    // Centred both ways (odd leftovers may fall one pixel either side).
    QVERIFY(qAbs((button.left() - cell.left()) - (cell.right() - button.right())) <= 1);
    QVERIFY(qAbs((button.top() - cell.top()) - (cell.bottom() - button.bottom())) <= 1);
}

// Rows -1, 3 (equal to the row count, one past the last) and 100 lie outside the grid, as does
// column 2 of this two-column grid. Calls that touch them change nothing, and calls that read them
// return nothing.
void TestResultGrid::cellsOutsideTheGridAreIgnored()
{
    ResultGrid grid;
    grid.setRowCount(3);
    // Row 0 is the header: it takes texts but no items.
    for (int row : {-1, 0, 3, 100}) {
        grid.addButton(1, row, 70, 18, QStringLiteral("download"));
        grid.addProgress(1, row, 0, 100);
        grid.clearRow(row);
        grid.removeButton(1, row);
        QCOMPARE(grid.buttonText(1, row), QString());
        QVERIFY(!grid.hasProgress(1, row));
    }
    for (int row : {-1, 3, 100}) {
        grid.setInts(1, row, 5);
        QCOMPARE(grid.cell(1, row), QString());
    }
    grid.setCell(2, 1, QStringLiteral("x"));
    QCOMPARE(grid.cell(2, 1), QString());
    QCOMPARE(grid.rowCount(), 3);
    // The header text survives the clearRow(0) call above.
    QCOMPARE(grid.cell(1, 0), QStringLiteral("          Status"));
}

// The bar's value is the cell's integer clamped to the range, while the shown percentage uses the
// unclamped integer. For example, 150 in 0..100 draws a full bar but shows "150%", and 50 in
// 0..200 shows "25%". Text that is not a number counts as 0, and the largest int shows without
// overflowing.
void TestResultGrid::progressShowsCellInteger_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<QString>("shown");

    QTest::addRow("start") << 0 << 100 << QString() << 0 << QStringLiteral("0%");
    QTest::addRow("midway") << 0 << 100 << QStringLiteral("42") << 42 << QStringLiteral("42%");
    QTest::addRow("complete") << 0 << 100 << QStringLiteral("100") << 100 << QStringLiteral("100%");
    QTest::addRow("past the end") << 0 << 100 << QStringLiteral("150") << 100
                                  << QStringLiteral("150%");
    QTest::addRow("not a number") << 0 << 100 << QStringLiteral("abc") << 0 << QStringLiteral("0%");
    QTest::addRow("other range") << 0 << 200 << QStringLiteral("50") << 50 << QStringLiteral("25%");
    QTest::addRow("huge value") << 0 << 100 << QStringLiteral("2147483647") << 100
                                << QStringLiteral("2147483647%");
}

void TestResultGrid::progressShowsCellInteger()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    QFETCH(int, barValue);
    QFETCH(QString, shown);

    ResultGrid grid;
    grid.setRowCount(2);
    grid.setCell(1, 1, text);
    grid.addProgress(1, 1, minimum, maximum);
    QVERIFY(grid.hasProgress(1, 1));

    // Model row 0 is grid row 1. ProgressRole carries the bar's state as a ResultGridBar.
    const auto bar =
        grid.model()->index(0, 1).data(ResultGridModel::ProgressRole).value<ResultGridBar>();
    QCOMPARE(bar.value, barValue);
    QCOMPARE(shownText(grid, 1, 1), shown);

    grid.removeProgress(1, 1);
    QVERIFY(!grid.hasProgress(1, 1));
    // Removing the bar leaves the cell's own text as it was.
    QCOMPARE(grid.cell(1, 1), text);
}

// An empty cell with a button reports the button's text, and a cell with a progress bar reports
// its percentage. The accessible role must report the same text as the display role.
void TestResultGrid::cellsReportWhatIsShown_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::addRow("title") << 0 << QString() << false << QStringLiteral("Abba --- SOS")
                           << QStringLiteral("Abba --- SOS");
    QTest::addRow("download") << 1 << QStringLiteral("download") << false << QString()
                              << QStringLiteral("download");
    QTest::addRow("play") << 1 << QStringLiteral("play") << false << QString()
                          << QStringLiteral("play");
    QTest::addRow("bar") << 1 << QString() << true << QStringLiteral("42") << QStringLiteral("42%");
}

void TestResultGrid::cellsReportWhatIsShown()
{
    QFETCH(int, col);
    QFETCH(QString, button);
    QFETCH(bool, progress);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    ResultGrid grid;
    grid.setRowCount(2);
    grid.setCell(col, 1, text);
    if (!button.isEmpty()) {
        grid.addButton(col, 1, 70, 18, button);
    }
    if (progress) {
        grid.addProgress(col, 1, 0, 100);
    }
    QCOMPARE(shownText(grid, col, 1), shown);
    QCOMPARE(shownText(grid, col, 1, Qt::AccessibleTextRole), shown);
}

// The accessible name of the view is "Search results". Its table interface uses model coordinates,
// so cellAt(0, 1) is grid row 1's button and cellAt(1, 1) is grid row 2's bar at 7, reported as
// "7%".
void TestResultGrid::accessibleTableReportsCellTexts()
{
    auto grid = shownGrid(2);
    grid->removeButton(1, 2);
    grid->addProgress(1, 2, 0, 100);
    grid->setInts(1, 2, 7);

    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(grid.get());
    QVERIFY(view);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Search results"));
    QAccessibleTableInterface *table = view->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("download"));
    QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("7%"));
    QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("Artist 2 --- Title"));
}

// The colour callback is asked about the data rows, never the header row 0, and the colours it
// returns are what gets painted.
void TestResultGrid::cellColourComesFromCallback()
{
    auto grid = shownGrid(4);
    std::set<int> askedRows;
    grid->setCellColorFunction([&askedRows](int row, int col) {
        askedRows.insert(row);
        return alternatingRows(row, col);
    });
    // Waits until the window has been painted, so the callback has been called before askedRows is
    // read.
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));

    const QImage image = grid->viewport()->grab().toImage();
    for (int row = 1; row <= 4; ++row) {
        QVERIFY2(askedRows.count(row), qPrintable(QStringLiteral("row %1 not asked").arg(row)));
        // A point of column 0 past the text, inside the row.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        // Five pixels in from the cell's right edge, past the title text, so the probe lands on
        // background colour.
        const QPoint probe(cell.right() - 5, cell.center().y());
        const QColor expected = row % 2 == 0 ? EvenRowColor : QColor(Qt::white);
        // The grabbed image is in device pixels, so the logical point is scaled by the image's
        // pixel ratio before it is read.
        QCOMPARE(image.pixelColor(probe * image.devicePixelRatio()), expected);
    }
    QVERIFY(!askedRows.count(0));
}

void TestResultGrid::mouseClickOnButton_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("clicks");

    QTest::addRow("button centre") << QStringLiteral("centre") << 1;
    QTest::addRow("button corner") << QStringLiteral("corner") << 1;
    QTest::addRow("cell beside button") << QStringLiteral("beside") << 0;
    QTest::addRow("title cell") << QStringLiteral("title") << 0;
    QTest::addRow("pressed on button, released beside") << QStringLiteral("dragged off") << 0;
}

// Only a press and a release both on the button emit buttonClicked. The button's corner counts as
// on the button. The signal carries the grid's column and row, here (1, 3).
void TestResultGrid::mouseClickOnButton()
{
    QFETCH(QString, where);
    QFETCH(int, clicks);

    auto grid = shownGrid(5);
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    QSignalSpy spy(grid.get(), &ResultGrid::buttonClicked);
    const int row = 3;
    const QRect button = grid->buttonRect(1, row);
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
    QVERIFY(!button.isEmpty());
    QWidget *viewport = grid->viewport();

    if (where == QLatin1String("centre")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, button.center());
    } else if (where == QLatin1String("corner")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, button.topLeft());
    } else if (where == QLatin1String("beside")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(cell.left() + 2, cell.center().y()));
    } else if (where == QLatin1String("title")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, 0)).center());
    } else {
        QTest::mousePress(viewport, Qt::LeftButton, {}, button.center());
        QTest::mouseMove(viewport, QPoint(cell.left() + 2, cell.center().y()));
        QTest::mouseRelease(viewport, Qt::LeftButton, {},
                            QPoint(cell.left() + 2, cell.center().y()));
    }

    if (clicks > 0) {
        QTRY_COMPARE(spy.count(), clicks);
        QCOMPARE(spy.first().at(0).toInt(), 1);
        QCOMPARE(spy.first().at(1).toInt(), row);
    } else {
        // Lets any delayed emission arrive before the test asserts that there was none.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
    // Nothing is left held down.
    const auto *delegate = qobject_cast<ResultGridDelegate *>(grid->itemDelegate());
    QVERIFY(delegate);
    QVERIFY(!delegate->pressedIndex().isValid());
}

void TestResultGrid::keyPressesSelectedRowsButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("hasButton");
    QTest::addColumn<int>("clicks");

    QTest::addRow("space") << int(Qt::Key_Space) << true << true << 1;
    QTest::addRow("return") << int(Qt::Key_Return) << true << true << 1;
    QTest::addRow("keypad enter") << int(Qt::Key_Enter) << true << true << 1;
    QTest::addRow("no row selected") << int(Qt::Key_Space) << false << true << 0;
    QTest::addRow("row without button") << int(Qt::Key_Return) << true << false << 0;
    QTest::addRow("other key") << int(Qt::Key_A) << true << true << 0;
}

// Space, Return and keypad Enter press the button in column 1 of the selected row. Nothing happens
// with no selection, with no button in that row, or with any other key.
void TestResultGrid::keyPressesSelectedRowsButton()
{
    QFETCH(int, key);
    QFETCH(bool, select);
    QFETCH(bool, hasButton);
    QFETCH(int, clicks);

    auto grid = shownGrid(5);
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    const int row = 4;
    if (!hasButton) {
        grid->removeButton(1, row);
    }
    if (select) {
        // Selected by a click on the title, as the user does it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, 0)).center());
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    }
    grid->setFocus();
    QSignalSpy spy(grid.get(), &ResultGrid::buttonClicked);

    QTest::keyClick(grid.get(), Qt::Key(key));

    if (clicks > 0) {
        QTRY_COMPARE(spy.count(), clicks);
        QCOMPARE(spy.first().at(0).toInt(), 1);
        QCOMPARE(spy.first().at(1).toInt(), row);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
}

// The click is not delivered until the event loop runs. Because the row is cleared before that,
// the click must be dropped rather than reported for a button that no longer exists.
void TestResultGrid::clickOnButtonRemovedMeanwhileIsDropped()
{
    auto grid = shownGrid(3);
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    QSignalSpy spy(grid.get(), &ResultGrid::buttonClicked);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->buttonRect(1, 2).center());
    grid->clearRow(2);
    QCoreApplication::processEvents();

    QCOMPARE(spy.count(), 0);
}

// While the mouse is held on a button, it must look different from its resting state. After a
// release elsewhere, it must look exactly as it did before, pixel for pixel.
void TestResultGrid::heldButtonDrawsSunken()
{
    auto grid = shownGrid(2);
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    const QRect button = grid->buttonRect(1, 1);
    QWidget *viewport = grid->viewport();

    const QImage raised = viewport->grab(button).toImage();
    QTest::mousePress(viewport, Qt::LeftButton, {}, button.center());
    const QImage held = viewport->grab(button).toImage();
    // Released off the button: no click, and the button comes back up.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(2, 2));
    const QImage released = viewport->grab(button).toImage();

    QVERIFY(held != raised);
    QCOMPARE(released, raised);
}

// Disabling the grid must not grey out its buttons: their pixels stay identical.
void TestResultGrid::buttonsLookEnabledInDisabledGrid()
{
    auto grid = shownGrid(2);
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    const QRect button = grid->buttonRect(1, 1);

    const QImage enabled = grid->viewport()->grab(button).toImage();
    grid->setEnabled(false);
    const QImage disabled = grid->viewport()->grab(button).toImage();

    QCOMPARE(disabled, enabled);
}

QTEST_MAIN(TestResultGrid)
#include "test_resultgrid.moc"
