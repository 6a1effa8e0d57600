/*
 * Builds a row's popup menu from the download state that DownloadCommands reports, and carries out
 * its actions against the shared ResultList. Rows are 1-based. rowHasRecord checks the bound, and
 * recordOf indexes row - 1 as given, so each caller checks first, either directly or through a
 * Finished row state. Menu actions are queued to run after the menu closes, and each handler
 * checks its row again when it runs. Showing a file needs the session bus, which is reached once
 * through m_connector; until then only the latest file waits in m_waitingToShow.
 */
#include "ui/commands/rowMenu.h"

#include "rules/site/siteAddresses.h"
#include "rules/site/urlJoin.h"
#include "rules/tracks/downloadFileName.h"
#include "rules/tracks/resultList.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/previewCommands.h"
#include "ui/commands/runAndWait.h"
#include "ui/desktop/showInFolder.h"
#include "ui/forms/mainUnit.h"
#include "ui/widgets/resultGrid.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include <utility>

namespace {

// With three records, rows 1 to 3 give true; rows 0 and 4 give false.
bool rowHasRecord(int row)
{
    return row >= 1 && static_cast<size_t>(row - 1) < ResultList.size();
}

const Tmp3 &recordOf(int row)
{
    return ResultList[static_cast<size_t>(row - 1)];
}

} // namespace

RowMenu::RowMenu(T_mainForm &form) : m_form(form) {}

RowMenu::~RowMenu() = default;

void RowMenu::showRowMenu(int row, const QPoint &globalPos)
{
    using RowState = DownloadCommands::RowState;
    DownloadCommands &downloads = m_form.downloads();
    const RowState state = downloads.rowState(row);
    if (state == RowState::None)
        return;
    // Assigning replaces, and so deletes, the previous menu, so at most one row menu exists.
    m_menu = std::make_unique<QMenu>(m_form.AdvStringGrid);
    m_menu->setAccessibleName(QStringLiteral("Download actions"));
    // Each action runs from the event loop once the menu has closed. The menu
    // binds no keys of its own: Delete, Space and the copy key reach the grid.
    const auto add = [this, row](const QString &text, auto command) {
        QAction *action = m_menu->addAction(text);
        // row is captured by value, so the queued command acts on the row the menu was opened for.
        connect(action, &QAction::triggered, this, [this, row, command] {
            QMetaObject::invokeMethod(
                this, [row, command] { command(row); }, Qt::QueuedConnection);
        });
    };
    // Only Resolving, Downloading, Failed and Finished add a download action; other states go
    // straight on to the common entries.
    switch (state) {
    case RowState::Resolving:
    case RowState::Downloading:
        add(QStringLiteral("Cancel download"), [&downloads](int r) { downloads.cancel(r); });
        break;
    case RowState::Failed:
        add(QStringLiteral("Retry"), [&downloads](int r) { downloads.retry(r); });
        break;
    case RowState::Finished:
        add(QStringLiteral("Show in folder"), [this](int r) { showInFolder(r); });
        break;
    default:
        break;
    }
    // One entry either stops this row's running preview or starts a preview of this row.
    if (m_form.previews().previewRow() == row)
        add(QStringLiteral("Stop preview"), [this](int r) { stopPreview(r); });
    else
        add(QStringLiteral("Preview"), [this](int r) { preview(r); });
    add(QStringLiteral("Copy track link"), [this](int r) { copyTrackLink(r); });
    if (state == RowState::Finished)
        add(QStringLiteral("Make ringtone…"), [this](int r) { makeRingtone(r); });
    add(QStringLiteral("Make ringtone from a file…"),
        [this](int) { m_form.makeRingtoneFromFile(); });
    // The shortcut goes on the ringtone-from-file entry, because that entry is added last.
    m_menu->actions().constLast()->setShortcut(T_mainForm::MakeRingtoneFromFileKey);
    m_menu->popup(globalPos);
    // The first entry starts highlighted, so keys act on it at once.
    m_menu->setActiveAction(m_menu->actions().constFirst());
}

bool RowMenu::fileStillThere(const Tmp3 &record)
{
    if (QFileInfo::exists(DownloadFileName::target(record.path, record.filename)))
        return true;
    m_form.showNotice(
        QStringLiteral("%1 is no longer in the download folder").arg(record.filename));
    return false;
}

void RowMenu::play(int row)
{
    // A search owns the list, so nothing is read from it during one.
    if (m_form.isSearching() || !rowHasRecord(row))
        return;
    const Tmp3 &record = recordOf(row);
    if (!fileStillThere(record))
        return;
    // Copied: events run inside, and a new search may empty the list.
    const QString name = record.filename;
    if (!RunAndWait(DownloadFileName::forPlaying(record.path, record.filename), QString(), 1))
        m_form.showNotice(QStringLiteral("No program is set up to play %1").arg(name));
}

void RowMenu::showInFolder(int row)
{
    // Only a finished row has a saved file to show.
    if (m_form.downloads().rowState(row) != DownloadCommands::RowState::Finished)
        return;
    const Tmp3 &record = recordOf(row);
    if (!fileStillThere(record))
        return;
    const QString file = DownloadFileName::target(record.path, record.filename);
    if (m_fileManagerBus) {
        showFile(file);
        return;
    }
    // The first use reaches the session bus off this thread; the latest
    // request is served once it is there.
    m_waitingToShow = file;
    m_connector.connect(this, [this](const QDBusConnection &bus) {
        m_fileManagerBus = bus;
        // Taking the waiting file empties it, and showFile ignores an empty name.
        showFile(std::exchange(m_waitingToShow, QString()));
    });
}

void RowMenu::showFile(const QString &file)
{
    if (file.isEmpty())
        return;
    ShowInFolder(file, this, *m_fileManagerBus, [this] {
        m_form.showNotice(QStringLiteral("No program is set up to show the download folder"));
    });
}

void RowMenu::makeRingtone(int row)
{
    if (m_form.downloads().rowState(row) != DownloadCommands::RowState::Finished)
        return;
    const Tmp3 &record = recordOf(row);
    m_form.makeRingtone(DownloadFileName::target(record.path, record.filename));
}

void RowMenu::preview(int row)
{
    m_form.previews().preview(row);
}

// The row is not needed, because only one preview plays at a time.
void RowMenu::stopPreview(int)
{
    m_form.previews().stop();
}

QString RowMenu::trackPageAddress(int row) const
{
    if (m_form.isSearching() || !rowHasRecord(row))
        return {};
    // Rows from other engines keep their record's address as it stands; an Audiko row's page is
    // joined onto the site root.
    if (recordOf(row).engine != EngineAudiko)
        return recordOf(row).url;
    // Joined by the rule every request follows: a page's href must not turn
    // the site's address into another host's.
    return joinOnRoot(SiteRoot(), m_form.downloads().trackPage(row));
}

void RowMenu::copyTrackLink(int row)
{
    if (m_form.isSearching() || !rowHasRecord(row))
        return;
    const QString address = trackPageAddress(row);
    // The searching and record checks have already passed, so an empty address here is read as a
    // link that leads off the site.
    if (address.isEmpty()) {
        m_form.showNotice(
            QStringLiteral("The track's link leads away from the site; nothing was copied"));
        return;
    }
    QGuiApplication::clipboard()->setText(address);
}
