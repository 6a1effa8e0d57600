/*
 * Starts a local site for the given tracks and names it in BELVOX_SITE before the forms exist. It
 * then points the save folder at a fresh temporary folder, chooses mp3, and fills the shared
 * global ResultList when the tracks are to be listed. Teardown removes the forms, then the list,
 * then the site; the folder, a member, goes last.
 */
#include "tests/support/windowOnSite.h"

#include "rules/tracks/resultList.h"
#include "tests/support/siteRecords.h"
#include "ui/widgets/directoryEdit.h"

#include <QRadioButton>
#include <QTest>

WindowOnSite::WindowOnSite(const std::vector<SiteTrack> &tracks, Listing listing)
    : m_site(std::make_unique<TestSite>(tracks))
{
    qputenv("BELVOX_SITE", m_site->root().toUtf8());
    m_forms = std::make_unique<FormsFixture>();
    form().SaveAdvDirectoryEdit->setText(m_folder.path());
    form().mp3HTMLRadioButton->setChecked(true);
    // ResultList is global, so it is cleared even for Listing::Empty; otherwise records from an
    // earlier test would stay.
    ResultList.clear();
    if (listing == Listing::Tracks) {
        ResultList = RecordsFor(tracks);
        form().ShowResults();
    }
}

WindowOnSite::~WindowOnSite()
{
    // The forms go before the list and the site they use.
    m_forms.reset();
    ResultList.clear();
    m_site.reset();
}

bool WindowOnSite::show(bool activate)
{
    form().show();
    // Returns false when the wait for exposure times out, without trying to activate.
    if (!QTest::qWaitForWindowExposed(&form()))
        return false;
    if (!activate)
        return true;
    form().activateWindow();
    return QTest::qWaitForWindowActive(&form());
}

ResultGrid &WindowOnSite::grid()
{
    return *form().AdvStringGrid;
}

QStringList WindowOnSite::folderEntries(QDir::Filters kinds) const
{
    return FolderEntries(m_folder.path(), kinds);
}
