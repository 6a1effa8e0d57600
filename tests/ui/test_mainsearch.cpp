// The Search command in the main window, offscreen, against the local site.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/formsFixture.h"
#include "testsite/testSite.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/apiAudikoGet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <thread>

namespace {

// Tests the main window's Search command against a local TestSite. init builds the site with
// twelve tracks and exports its root in BELVOX_SITE before FormsFixture builds the forms, so the
// forms search that site. FormsFixture records message boxes in messages, and ResultList is
// cleared before and after each test. search() types the query and calls SearchAdvGlowButtonClick.
// Results are then read back from grid rows after row 0, column widths, cell colours, the notice
// label and the site's request log. tracks(n) numbers bands downward, so with n = 12 track 1 is
// "Band 12 --- Common song 0", and a sorted grid shows "Band 01 --- Common song 11" first.
std::vector<SiteTrack> tracks(int count)
{
    std::vector<SiteTrack> list;
    for (int i = 0; i < count; ++i)
        list.push_back({i + 1, QStringLiteral("Band %1").arg(count - i, 2, 10, QChar(u'0')),
                        QStringLiteral("Common song %1").arg(i)});
    return list;
}

// Whether the button's indicator, as drawn, holds red (not the maroon of its text).
bool redInIndicator(QRadioButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // The indicator's rectangle is in the button's own coordinates, which matches the image that
    // grab renders.
    const QRect indicator =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    const QImage image = button->grab().toImage();
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only strong red passes: (255, 0, 0) counts, while a dark red such as (128, 0, 0)
            // does not.
            if (pixel.red() >= 200 && pixel.green() <= 60 && pixel.blue() <= 60)
                return true;
        }
    }
    return false;
}

} // namespace

class TestMainSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;
    std::unique_ptr<FormsFixture> forms;

    ResultGrid &grid() { return *forms->main().AdvStringGrid; }

    // Sets the query text and then presses Search.
    void search(const QString &query)
    {
        forms->main().LinkAdvEdit->setText(query);
        forms->main().SearchAdvGlowButtonClick();
    }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        site = std::make_unique<TestSite>(tracks(12));
        // Set before FormsFixture is created, so the new forms use this site.
        qputenv("BELVOX_SITE", site->root().toUtf8());
        forms = std::make_unique<FormsFixture>();
        ResultList.clear();
    }

    void cleanup()
    {
        // The forms go before the site they talk to.
        forms.reset();
        site.reset();
        ResultList.clear();
    }

    void shortQueryIsRefusedWithoutChanges_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("refused");
        // "  ab  " is refused although it is six characters long, so blanks at the ends do not
        // count. "son" at three characters passes.
        QTest::addRow("two inside blanks") << "  ab  " << true;
        QTest::addRow("empty") << "" << true;
        QTest::addRow("three") << "son" << false;
    }
    void shortQueryIsRefusedWithoutChanges()
    {
        QFETCH(QString, query);
        QFETCH(bool, refused);
        search(query);
        const bool sawMessage = forms->messageTexts().contains(
            QStringLiteral("Search query must be at least 3 characters long, sorry."));
        QCOMPARE(sawMessage, refused);
        // A refused query sends no request at all.
        QCOMPARE(site->requests().empty(), refused);
        if (refused) {
            // A refusal leaves the grid at its single row and the query text as typed.
            QCOMPARE(grid().rowCount(), 1);
            QCOMPARE(forms->main().LinkAdvEdit->text(), query);
        }
    }

    void nothingFoundLeavesNineEmptyRows()
    {
        search(QStringLiteral("no such thing"));
        QCOMPARE(forms->messages.size(), 1);
        QCOMPARE(forms->messages[0].first, MessageBox::Kind::Information);
        QCOMPARE(forms->messages[0].second, QStringLiteral("Sorry, nothing found."));
        // With nothing found, the grid has 10 rows: row 0 plus nine empty ones.
        QCOMPARE(grid().rowCount(), 10);
        for (int row = 1; row < 10; ++row) {
            QVERIFY(grid().buttonText(1, row).isEmpty());
            QVERIFY(grid().cell(0, row).isEmpty());
        }
        // The widths differ from the 550 and 100 expected once results are shown.
        QCOMPARE(grid().gridColumnWidth(0), 565);
        QCOMPARE(grid().gridColumnWidth(1), 97);
        QVERIFY(forms->main().SearchAdvGlowButton->isEnabled());
        QVERIFY(forms->main().LinkAdvEdit->isEnabled());
    }

    void resultsFillOneSortedRowEach_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("rowCount");
        // rowCount is found + 1 but never below 10, so nine results still give ten rows.
        QTest::addRow("twelve") << 12 << 13;
        QTest::addRow("nine keep ten rows") << 9 << 10;
        QTest::addRow("one") << 1 << 2;
    }
    void resultsFillOneSortedRowEach()
    {
        QFETCH(int, found);
        QFETCH(int, rowCount);
        site->setTracks(tracks(found));
        search(QStringLiteral("  common  "));
        QVERIFY(forms->messages.isEmpty());
        QCOMPARE(grid().rowCount(), rowCount);
        for (int row = 1; row <= found; ++row) {
            // For found = 12 and row 1, this gives "Band 01 --- Common song 11", the last track
            // made by tracks().
            QCOMPARE(grid().cell(0, row), QStringLiteral("Band %1 --- Common song %2")
                                              .arg(row, 2, 10, QChar(u'0'))
                                              .arg(found - row));
            QCOMPARE(grid().buttonText(1, row), QStringLiteral("download"));
        }
        for (int row = found + 1; row < rowCount; ++row)
            QVERIFY(grid().buttonText(1, row).isEmpty());
        QCOMPARE(grid().gridColumnWidth(0), 550);
        QCOMPARE(grid().gridColumnWidth(1), 100);
        QCOMPARE(int(ResultList.size()), found);
    }

    void aNewSearchClearsTheOldRows()
    {
        search(QStringLiteral("common"));
        QCOMPARE(grid().rowCount(), 13);
        search(QStringLiteral("nothing at all"));
        QCOMPARE(grid().rowCount(), 10);
        QVERIFY(grid().buttonText(1, 1).isEmpty());
        QVERIFY(grid().cell(0, 1).isEmpty());
    }

    void rowsAlternateWhiteAndGrey()
    {
        const T_mainForm &form = forms->main();
        // In these four calls the colour follows the parity of the first argument: 1 and -1 give
        // white, 0 and 2 give light grey.
        QCOMPARE(form.AdvStringGridGetCellColor(1, 0), QColor(Qt::white));
        QCOMPARE(form.AdvStringGridGetCellColor(2, 1), QColor(0xD3, 0xD3, 0xD3));
        QCOMPARE(form.AdvStringGridGetCellColor(0, 0), QColor(0xD3, 0xD3, 0xD3));
        QCOMPARE(form.AdvStringGridGetCellColor(-1, 0), QColor(Qt::white));
    }

    void theChosenFormatHasARedMark_data()
    {
        QTest::addColumn<bool>("iphone");
        QTest::addRow("mobile phone ringtone") << false;
        QTest::addRow("iPhone ringtone") << true;
    }
    void theChosenFormatHasARedMark()
    {
        QFETCH(bool, iphone);
        T_mainForm &form = forms->main();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        (iphone ? form.IphoneHTMLRadioButton : form.mp3HTMLRadioButton)->setChecked(true);
        QCOMPARE(redInIndicator(form.mp3HTMLRadioButton), !iphone);
        QCOMPARE(redInIndicator(form.IphoneHTMLRadioButton), iphone);
    }

    void searchFailureBoxHasNoIcon()
    {
        // As the search worker reports a failure: from its own thread, waiting for the box.
        std::thread worker(
            [] { T_mainForm::ShowSearchFailure(QStringLiteral("Out of memory\r\nError1")); });
        QTRY_COMPARE(forms->messages.size(), 1);
        worker.join();
        QCOMPARE(forms->messages[0].second, QStringLiteral("Out of memory\r\nError1"));
        QCOMPARE(MessageBox::iconOf(forms->messages[0].first), QMessageBox::NoIcon);
        QCOMPARE(forms->messages[0].first, MessageBox::Kind::ErrorWithoutIcon);
    }

    void controlsAreLockedWhileSearching()
    {
        // 400 characters at 50 bytes per 40 ms tick take at least eight ticks, over 300 ms. So the
        // check at 100 ms runs mid-search.
        SiteResponse slow = SiteResponse::html(QStringLiteral("<p>") + QString(400, u'x'));
        slow.bytesPerTick = 50;
        slow.tickDelay = std::chrono::milliseconds(40);
        site->setResponse(QStringLiteral("/search?q=slow"), slow);
        T_mainForm &form = forms->main();
        bool checked = false;
        QTimer::singleShot(100, &form, [&] {
            checked = true;
            QVERIFY(!form.LinkAdvEdit->isEnabled());
            QVERIFY(!form.SearchAdvGlowButton->isEnabled());
            QVERIFY(!form.SettingsAdvGlowButton->isEnabled());
            QVERIFY(!form.SaveAdvDirectoryEdit->isEnabled());
            // The format choice stays enabled while the other controls are locked.
            QVERIFY(form.mp3HTMLRadioButton->isEnabled());
            QVERIFY(forms->wait().isVisible());
            // The grid is already reset to its ten empty rows while the search runs.
            QCOMPARE(grid().rowCount(), 10);
        });
        search(QStringLiteral("slow"));
        QVERIFY(checked);
        QVERIFY(!forms->wait().isVisible());
        QVERIFY(form.LinkAdvEdit->isEnabled());
        QVERIFY(form.SaveAdvDirectoryEdit->isEnabled());
    }

    // Why a search found nothing, or less than the site has, shows above the
    // grid; "Sorry, nothing found." still comes whenever the list is empty.
    void aFailedSearchSaysWhy_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("failingTarget");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("nothingFound");
        // Port 9 on loopback is expected to refuse the connection. With a page size of 5, the
        // second result page is requested as "&page=2".
        QTest::addRow("site not reached")
            << "http://127.0.0.1:9"
            << "" << 0 << "The ringtone site could not be reached: connection refused" << true;
        QTest::addRow("first page refused")
            << ""
            << "/search?q=common" << 503 << "The ringtone site could not be reached: HTTP 503"
            << true;
        QTest::addRow("follow-up page refused")
            << ""
            << "/search?q=common&page=2" << 404
            << "The search stopped early (HTTP 404); showing the 5 tracks found" << false;
        QTest::addRow("no such song") << ""
                                      << "" << 0 << "" << true;
    }
    void aFailedSearchSaysWhy()
    {
        QFETCH(QString, site);
        QFETCH(QString, failingTarget);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(bool, nothingFound);
        if (!site.isEmpty())
            qputenv("BELVOX_SITE", site.toUtf8());
        this->site->setPageSize(5);
        if (!failingTarget.isEmpty())
            this->site->setResponse(failingTarget, SiteResponse::error(status));
        // Rows with no notice search for something the site does not have.
        search(notice.isEmpty() ? QStringLiteral("no such song") : QStringLiteral("common"));
        const QLabel *line = forms->main().NoticeLabel;
        // A hidden notice counts as no notice.
        QCOMPARE(line->isHidden() ? QString() : line->text(), notice);
        QCOMPARE(forms->messageTexts().contains(QStringLiteral("Sorry, nothing found.")),
                 nothingFound);
        QCOMPARE(grid().rowCount(), nothingFound ? 10 : 6);
    }

    // Last: it stops the search threads for good, as the application's exit does.
    void closingDuringASearchDiscardsTheResults()
    {
        // 2000 characters at 20 bytes per 50 ms tick take at least five seconds, so the close at
        // 150 ms comes mid-search.
        SiteResponse slow = SiteResponse::html(QStringLiteral("<p>") + QString(2000, u'x'));
        slow.bytesPerTick = 20;
        slow.tickDelay = std::chrono::milliseconds(50);
        site->setResponse(QStringLiteral("/search?q=common"), slow);
        T_mainForm &form = forms->main();
        form.show();
        QTimer::singleShot(150, &form, [&] { form.close(); });
        search(QStringLiteral("common"));
        // The search returns once the window closes, and the grid stays at its ten empty rows.
        QVERIFY(form.isClosing());
        QVERIFY(!form.isVisible());
        QCOMPARE(grid().rowCount(), 10);
        QVERIFY(grid().buttonText(1, 1).isEmpty());
        // After the search threads are stopped, the grid is still empty, so results arriving late
        // were not shown.
        TapiAudikoGetThread::StopAllAndWait();
        QCOMPARE(grid().rowCount(), 10);
    }
};

QTEST_MAIN(TestMainSearch)
#include "test_mainsearch.moc"
