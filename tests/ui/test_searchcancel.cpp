// Ending a search early from the wait window: Esc or its Cancel link, offscreen,
// against the local site with slowly sent pages.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/formsFixture.h"
#include "testsite/testSite.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"
#include "workers/apiAudikoGet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Checks that a search can be ended early from the wait window, with Esc or with its Cancel link.
// Each test gets a new TestSite holding twelve tracks served four to a page, with pages sent
// slowly. SearchAdvGlowButtonClick returns only after the search is over, because the tests check
// the request counts right after it. searchAndCancelAfter therefore uses a timer that fires during
// the search, watches the site's request count and the wait window, and cancels at the chosen
// moment. Each test then checks the number of pages requested, what ResultList and the grid hold,
// and that the form's controls are enabled again.
constexpr int PageSize = 4;

// Band numbers count down and are padded to two digits, so list order is the reverse of sorted
// order. With a count of 12, the first track is "Band 12" and the last "Band 01".
std::vector<SiteTrack> tracks(int count)
{
    std::vector<SiteTrack> list;
    for (int i = 0; i < count; ++i)
        list.push_back({i + 1, QStringLiteral("Band %1").arg(count - i, 2, 10, QChar(u'0')),
                        QStringLiteral("Common song %1").arg(i)});
    return list;
}

} // namespace

class TestSearchCancel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSite> site;
    std::unique_ptr<FormsFixture> forms;

    T_mainForm &form() { return forms->main(); }
    ResultGrid &grid() { return *forms->main().AdvStringGrid; }

    // Searches for "common" and, once the site has received `requests`
    // result-page requests, ends the search the way `how` names ("none":
    // only checks that the Cancel link shows).
    void searchAndCancelAfter(int requests, const QString &how, bool *cancelled)
    {
        QTimer poll;
        poll.setInterval(5);
        // The poll timer is local, and the lambda captures by reference. This holds only because
        // the search call below keeps running events until the search ends.
        connect(&poll, &QTimer::timeout, &form(), [&, requests, how, cancelled] {
            // The wait window comes up just after the first request may have gone out.
            if (static_cast<int>(site->requestsTo(QStringLiteral("/search")).size()) < requests ||
                !forms->wait().isVisible())
                return;
            poll.stop();
            *cancelled = true;
            QVERIFY(forms->wait().isVisible());
            QVERIFY(forms->wait().CancelLink->isVisible());
            if (how == QLatin1String("none")) {
                // only looked at
            } else if (how == QLatin1String("escape")) {
                QWidget *active = QApplication::activeWindow();
                // Esc goes to whichever window is active, usually the wait window, and to the form
                // when none is.
                QTest::keyClick(active ? active : &form(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(forms->wait().CancelLink, Qt::LeftButton);
            }
        });
        poll.start();
        form().LinkAdvEdit->setText(QStringLiteral("common"));
        form().SearchAdvGlowButtonClick();
    }

    void verifyIdleAgain()
    {
        QVERIFY(!forms->wait().isVisible());
        QVERIFY(!forms->wait().CancelLink->isVisible());
        QVERIFY(form().LinkAdvEdit->isEnabled());
        QVERIFY(form().SearchAdvGlowButton->isEnabled());
        QVERIFY(form().SettingsAdvGlowButton->isEnabled());
        QVERIFY(form().SaveAdvDirectoryEdit->isEnabled());
    }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    void init()
    {
        // Twelve tracks at four per page make exactly three result pages.
        site = std::make_unique<TestSite>(tracks(3 * PageSize));
        site->setPageSize(PageSize);
        // Slow enough that a page is still arriving when the cancel comes.
        site->setPagePace({40, std::chrono::milliseconds(30)});
        // Set before FormsFixture is built, so the forms use this test's site.
        qputenv("BELVOX_SITE", site->root().toUtf8());
        forms = std::make_unique<FormsFixture>();
        ResultList.clear();
        form().show();
        form().activateWindow();
        // The form must really be active, or the Esc key clicks in the tests would go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(&form()));
    }

    void cleanup()
    {
        forms.reset();
        site.reset();
        ResultList.clear();
    }

    void theCancelLinkIsNamedAndShowsOnlyDuringASearch()
    {
        QCOMPARE(forms->wait().CancelLink->accessibleName(), QStringLiteral("Cancel search"));
        QVERIFY(!forms->wait().CancelLink->isVisible());
        bool looked = false;
        searchAndCancelAfter(1, QStringLiteral("none"), &looked);
        QVERIFY(looked);
        // The "none" case lets the search run to the end: 3 × 4 = 12 results plus one more row
        // make 13.
        QCOMPARE(grid().rowCount(), 3 * PageSize + 1);
        verifyIdleAgain();
    }

    void withoutACancelEveryPageIsShown()
    {
        site->setPagePace({});
        form().LinkAdvEdit->setText(QStringLiteral("common"));
        form().SearchAdvGlowButtonClick();
        // With no pacing, all three pages are requested and shown.
        QCOMPARE(site->requestsTo(QStringLiteral("/search")).size(), size_t(3));
        QCOMPARE(grid().rowCount(), 3 * PageSize + 1);
        QVERIFY(forms->messages.isEmpty());
        verifyIdleAgain();
    }

    void cancelKeepsTheFirstPagesSorted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("Esc") << QStringLiteral("escape");
        QTest::addRow("Cancel link") << QStringLiteral("link");
    }
    void cancelKeepsTheFirstPagesSorted()
    {
        QFETCH(QString, how);
        bool cancelled = false;
        // The second page's request means the first page has been collected.
        searchAndCancelAfter(2, how, &cancelled);
        QVERIFY(cancelled);
        // The cancel came once the second request was out, so only the first page's four results
        // are kept.
        QCOMPARE(site->requestsTo(QStringLiteral("/search")).size(), size_t(2));
        QCOMPARE(ResultList.size(), size_t(PageSize));
        QCOMPARE(grid().rowCount(), PageSize + 1);
        QStringList shown;
        for (int row = 1; row <= PageSize; ++row) {
            shown << grid().cell(0, row);
            QCOMPARE(grid().buttonText(1, row), QStringLiteral("download"));
        }
        QStringList sorted = shown;
        sorted.sort();
        // The titles must already be in sorted order, though the site lists bands counting down.
        QCOMPARE(shown, sorted);
        // The row after the last result is left blank.
        QVERIFY(grid().cell(0, PageSize + 1).isEmpty());
        QCOMPARE(grid().gridColumnWidth(0), 550);
        QVERIFY(forms->messages.isEmpty());
        verifyIdleAgain();
    }

    void cancelBeforeAnyPageShowsNoMessage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("Esc") << QStringLiteral("escape");
        QTest::addRow("Cancel link") << QStringLiteral("link");
    }
    void cancelBeforeAnyPageShowsNoMessage()
    {
        QFETCH(QString, how);
        bool cancelled = false;
        searchAndCancelAfter(1, how, &cancelled);
        QVERIFY(cancelled);
        QCOMPARE(site->requestsTo(QStringLiteral("/search")).size(), size_t(1));
        QVERIFY(ResultList.empty());
        QVERIFY(forms->messages.isEmpty());
        // With no results, the grid keeps ten rows, and rows 1 to 9 have no status button.
        QCOMPARE(grid().rowCount(), 10);
        for (int row = 1; row < 10; ++row)
            QVERIFY(grid().buttonText(1, row).isEmpty());
        QCOMPARE(grid().gridColumnWidth(0), 565);
        verifyIdleAgain();
    }

    void aSearchAfterACancelRunsWhole()
    {
        bool cancelled = false;
        searchAndCancelAfter(1, QStringLiteral("link"), &cancelled);
        QVERIFY(cancelled);
        // Old requests are cleared, so the count below covers only the second, unpaced search.
        site->clearRequests();
        site->setPagePace({});
        form().SearchAdvGlowButtonClick();
        QCOMPARE(site->requestsTo(QStringLiteral("/search")).size(), size_t(3));
        QCOMPARE(grid().rowCount(), 3 * PageSize + 1);
        verifyIdleAgain();
    }

    void escWithoutASearchDoesNothing()
    {
        // Esc with no search running must not close the form, show a message or reach the site.
        QTest::keyClick(&form(), Qt::Key_Escape);
        QVERIFY(form().isVisible());
        QVERIFY(forms->messages.isEmpty());
        QVERIFY(site->requests().empty());
    }
};

QTEST_MAIN(TestSearchCancel)
#include "test_searchcancel.moc"
