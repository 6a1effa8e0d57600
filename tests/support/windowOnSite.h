#pragma once

#include "tests/support/formsFixture.h"
#include "testsite/testSite.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class ResultGrid;

// The windows of a run against a local site of the given tracks, saving into
// a folder of their own, with the tracks listed in the grid (unless asked
// not to) and the mp3 format chosen: where the tests that drive the main
// window start. Gone in reverse order: the windows, the list, the site, the
// folder.
class WindowOnSite
{
public:
    enum class Listing
    {
        Tracks, // the grid lists the site's tracks, as after a search
        Empty,  // nothing searched yet
    };

    explicit WindowOnSite(const std::vector<SiteTrack> &tracks, Listing listing = Listing::Tracks);
    ~WindowOnSite();
    WindowOnSite(const WindowOnSite &) = delete;
    WindowOnSite &operator=(const WindowOnSite &) = delete;

    // Shows the main window and waits until it is exposed, and with
    // activate also until it is the active window; false when it never is.
    bool show(bool activate = false);

    TestSite &site() { return *m_site; }
    // Stops the site, as when it goes away; site() may not be called after.
    void stopSite() { m_site.reset(); }
    bool hasSite() const { return m_site != nullptr; }
    FormsFixture &forms() { return *m_forms; }
    T_mainForm &form() { return m_forms->main(); }
    ResultGrid &grid();
    QString folder() const { return m_folder.path(); }
    QStringList folderEntries(QDir::Filters kinds = QDir::Files) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<FormsFixture> m_forms;
};
