#pragma once

#include "rules/tracks/resultList.h"
#include "tests/support/siteRecords.h"
#include "testsite/siteCatalogue.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/messageBox.h"
#include "ui/widgets/resultGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Before the QApplication: the window is measured offscreen unless told otherwise.
inline void UseOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// count tracks named "Artist N" and "Title N", ids 1 to count.
inline std::vector<SiteTrack> BenchTracks(int count)
{
    std::vector<SiteTrack> tracks;
    for (int i = 1; i <= count; ++i)
        tracks.push_back(
            {i, QStringLiteral("Artist %1").arg(i), QStringLiteral("Title %1").arg(i)});
    return tracks;
}

// The main window shown (offscreen) with tracks in its grid, each row
// offering "download", and a fresh download folder under the current one.
// Message boxes answer OK at once. BELVOX_SITE must be set first.
class DownloadBenchWindow final
{
public:
    static constexpr int StatusColumn = ResultGrid::StatusColumn;

    DownloadBenchWindow(const QString &folderPrefix, const std::vector<SiteTrack> &tracks)
        : m_folder(QDir::current().filePath(folderPrefix + QStringLiteral("-XXXXXX"))),
          m_rows(static_cast<int>(tracks.size()))
    {
        MessageBox::setResponder([](MessageBox::Kind, const QString &) { return true; });
        m_main = std::make_unique<T_mainForm>();
        m_settings = std::make_unique<T_settingsForm>(m_main.get());
        m_wait = std::make_unique<T_waitForm>(m_main.get());
        m_main->show();
        QCoreApplication::processEvents();
        m_main->SaveAdvDirectoryEdit->setText(m_folder.path());
        ResultList = RecordsFor(tracks);
        m_main->ShowResults();
    }
    ~DownloadBenchWindow()
    {
        m_wait.reset();
        m_settings.reset();
        m_main.reset();
        ResultList.clear();
    }
    DownloadBenchWindow(const DownloadBenchWindow &) = delete;
    DownloadBenchWindow &operator=(const DownloadBenchWindow &) = delete;

    bool valid() const { return m_folder.isValid(); }
    T_mainForm &form() { return *m_main; }
    ResultGrid &grid() { return *m_main->AdvStringGrid; }
    void clickDownload(int row) { m_main->AdvStringGridButtonClick(StatusColumn, row); }

    int rowsPlayable()
    {
        int played = 0;
        for (int row = 1; row <= m_rows; ++row)
            played += grid().buttonText(StatusColumn, row) == QStringLiteral("play") ? 1 : 0;
        return played;
    }
    // Every row shows "play" and no download is active any more.
    bool allDone() { return rowsPlayable() == m_rows && NoActiveDownloads(); }
    // Rows whose bar has moved off 0 % and not yet reached 100 %: files
    // arriving at this moment.
    int rowsReceiving()
    {
        int receiving = 0;
        for (int row = 1; row <= m_rows; ++row) {
            if (!grid().hasProgress(StatusColumn, row))
                continue;
            const int percent = grid().cell(StatusColumn, row).toInt();
            receiving += percent > 0 && percent < 100 ? 1 : 0;
        }
        return receiving;
    }
    // Runs the event loop until allDone(), checked every checkMilliseconds;
    // onCheck runs before each check.
    void runUntilAllDone(int checkMilliseconds, const std::function<void()> &onCheck = {})
    {
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &check, [&] {
            if (onCheck)
                onCheck();
            if (allDone())
                QCoreApplication::quit();
        });
        check.start(checkMilliseconds);
        QCoreApplication::exec();
    }
    qint64 bytesSaved() const
    {
        qint64 bytes = 0;
        for (const QFileInfo &file : QDir(m_folder.path()).entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    }

private:
    QTemporaryDir m_folder;
    int m_rows;
    std::unique_ptr<T_mainForm> m_main;
    std::unique_ptr<T_settingsForm> m_settings;
    std::unique_ptr<T_waitForm> m_wait;
};
