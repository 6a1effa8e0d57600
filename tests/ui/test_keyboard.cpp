// The main window used from the keyboard and by assistive technology.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/siteRecords.h"
#include "tests/support/windowOnSite.h"
#include "testsite/testSite.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/downloadUnit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Checks the main window from the keyboard and for screen readers. Each test shows a fresh
// WindowOnSite over two tracks whose titles both contain "rain", so searching "rain" yields two
// rows. The tests check that Return searches, Space downloads the selected row, Down moves to the
// next row, and Tab and Shift+Tab follow a fixed order. They also check that every control has a
// name to announce. cleanup destroys the window before checking that no download thread is still
// running. StatusColumn is the grid column holding each row's button.
constexpr int StatusColumn = 1;

// What a screen reader announces for a control: its accessible name, or its
// visible caption.
QString spokenName(QWidget *widget)
{
    // An accessible name wins. Buttons and labels then fall back to their caption, and any other
    // widget without a name gives an empty string.
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return {};
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowOnSite> window;

    T_mainForm &form() { return window->form(); }
    ResultGrid &grid() { return window->grid(); }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        window = std::make_unique<WindowOnSite>(
            std::vector<SiteTrack>{
                {1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")},
                {2, QStringLiteral("Blue Harbor"), QStringLiteral("Rain Dance")}},
            WindowOnSite::Listing::Empty);
        // The window must be shown, or focus and key events would not reach its widgets.
        QVERIFY(window->show());
    }

    void cleanup()
    {
        window.reset();
        QCOMPARE(TDownloadThread::RunningThreads(), 0);
    }

    void enterSearchesAndSpaceDownloadsTheSelectedRow()
    {
        form().LinkAdvEdit->setFocus();
        QTest::keyClicks(form().LinkAdvEdit, QStringLiteral("rain"));
        QTest::keyClick(form().LinkAdvEdit, Qt::Key_Return);
        // Row 2 showing "download" means both results are in, and exactly one search request was
        // made.
        QTRY_COMPARE(grid().buttonText(StatusColumn, 2), QStringLiteral("download"));
        QCOMPARE(window->site().requestsTo(QStringLiteral("/search")).size(), size_t(1));

        grid().setFocus();
        grid().selectRow(1); // the second data row: "Blue Harbor --- Rain Dance"
        QTest::keyClick(grid().viewport(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(grid().buttonText(StatusColumn, 2), QStringLiteral("play"),
                                  20000);
        QCOMPARE(grid().buttonText(StatusColumn, 1), QStringLiteral("download"));
        QVERIFY(QFile::exists(
            QDir(window->folder()).filePath(QStringLiteral("Blue Harbor__Rain Dance.mp3"))));
    }

    void downThenSpaceStartsTheNextDownload()
    {
        // ResultList is filled from the site's tracks and shown directly, without a search
        // request.
        ResultList = RecordsFor(window->site().tracks());
        form().ShowResults();
        QVERIFY(QTest::qWaitForWindowActive(&form()));
        grid().setFocus();
        grid().selectRow(0);
        QTRY_COMPARE(QApplication::focusWidget(), &grid());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Row 1 has left its "download" state, so Space started it.
        QTRY_VERIFY_WITH_TIMEOUT(grid().buttonText(StatusColumn, 1) != QStringLiteral("download"),
                                 20000);
        // The focus stayed on the grid, and the folder's text is not selected.
        QCOMPARE(QApplication::focusWidget(), &grid());
        QVERIFY(!form().SaveAdvDirectoryEdit->lineEdit()->hasSelectedText());

        // Down then Space starts row 2, possibly while row 1 still runs. Both must end on "play"
        // with the focus still on the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(grid().buttonText(StatusColumn, 2), QStringLiteral("play"),
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(grid().buttonText(StatusColumn, 1), QStringLiteral("play"),
                                  20000);
        QCOMPARE(QApplication::focusWidget(), &grid());
    }

    void afterASearchTheFocusIsWhereTheNextKeyIsWanted()
    {
        QVERIFY(QTest::qWaitForWindowActive(&form()));
        form().LinkAdvEdit->setFocus();
        QTest::keyClicks(form().LinkAdvEdit, QStringLiteral("rain"));
        QTest::keyClick(form().LinkAdvEdit, Qt::Key_Return);
        // The window's own focus: the wait window may have taken the
        // activation from it on this platform. Results: the grid, on its first row.
        QTRY_COMPARE(form().focusWidget(), &grid());
        // After a search, the selection is on grid row 1, the first result, and Down moves it to
        // row 2.
        QCOMPARE(grid().selectedRow(), 1);
        QTest::keyClick(&grid(), Qt::Key_Down);
        QCOMPARE(grid().selectedRow(), 2);

        // Tab and Shift+Tab leave the grid, whatever cell is current.
        QTest::keyClick(&grid(), Qt::Key_Tab);
        QCOMPARE(form().focusWidget(), form().SaveAdvDirectoryEdit->lineEdit());
        grid().setFocus();
        QTRY_COMPARE(form().focusWidget(), &grid());
        QTest::keyClick(&grid(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab leaves the grid backwards to the pager's tab bar.
        QCOMPARE(form().focusWidget(), form().TopPopAdvOfficePager->tabBar());

        // Nothing found: back to the query, its text selected for retyping.
        form().LinkAdvEdit->setText(QStringLiteral("no such song"));
        form().LinkAdvEdit->setFocus();
        QTest::keyClick(form().LinkAdvEdit, Qt::Key_Return);
        QTRY_COMPARE(form().focusWidget(), form().LinkAdvEdit);
        QCOMPARE(form().LinkAdvEdit->selectedText(), QStringLiteral("no such song"));
    }

    void everyControlHasASpokenName()
    {
        // The failure message names the control by its objectName.
        const QList<QWidget *> controls{form().LinkAdvEdit,
                                        form().ExampleAdvEdit,
                                        form().SearchAdvGlowButton,
                                        form().SettingsAdvGlowButton,
                                        form().TopPopAdvOfficePager,
                                        form().AdvStringGrid,
                                        form().SaveAdvDirectoryEdit->lineEdit(),
                                        form().SaveAdvDirectoryEdit->browseButton(),
                                        form().mp3HTMLRadioButton,
                                        form().IphoneHTMLRadioButton,
                                        form().SiteLabel,
                                        form().OpenLabel};
        for (QWidget *control : controls)
            QVERIFY2(!spokenName(control).trimmed().isEmpty(), qPrintable(control->objectName()));
        // The settings button's spoken name is set explicitly, not taken from its caption.
        QCOMPARE(form().SettingsAdvGlowButton->accessibleName(), QStringLiteral("Settings"));
    }

    void tabVisitsTheControlsInOrder()
    {
        // The pager takes the focus on its tab bar.
        const QList<QWidget *> order{form().LinkAdvEdit,
                                     form().ExampleAdvEdit,
                                     form().SearchAdvGlowButton,
                                     form().SettingsAdvGlowButton,
                                     form().TopPopAdvOfficePager->tabBar(),
                                     form().AdvStringGrid,
                                     form().SaveAdvDirectoryEdit->lineEdit(),
                                     form().SaveAdvDirectoryEdit->browseButton(),
                                     form().mp3HTMLRadioButton};
        QVERIFY(QTest::qWaitForWindowActive(&form()));
        form().LinkAdvEdit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form().LinkAdvEdit);
        // Starts at index 1, because the focus already sits on order[0]. Each Tab from the current
        // focus widget must land on the next entry.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
