// Previews in the window, offscreen, against the local site's chimes, played
// by the real player into a null audio sink: how a preview starts and stops,
// what the grid shows meanwhile, what the user is told when it cannot play,
// and that it is never a download.
#include "net/httpClient.h"
#include "rules/tracks/resultList.h"
#include "tests/support/gridDriving.h"
#include "tests/support/siteRecords.h"
#include "tests/support/windowOnSite.h"
#include "testsite/sitePages.h"
#include "testsite/testSite.h"
#include "ui/commands/downloadCommands.h"
#include "ui/commands/previewCommands.h"
#include "ui/desktop/previewPlayer.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/resultGrid.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The title cell holds the "artist --- title" text, the playing icon and the accessible
// description that the checks below read.
constexpr int TitleColumn = 0;
// Milliseconds allowed to each QTRY_*_WITH_TIMEOUT wait in this file.
constexpr int Timeout = 30000;

// These two tracks fill rows 1 and 2. AudioPath and trackPagePath derive the site paths the checks
// count from them.
const std::vector<SiteTrack> Tracks = {
    {1, QStringLiteral("Amber Lane"), QStringLiteral("Rain Song")},
    {2, QStringLiteral("Blue Harbor"), QStringLiteral("Night Drive")},
};

} // namespace

// Registers SiteResponse as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(SiteResponse)

class TestPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowOnSite> window;

    // All of these accessors go through window, so they are valid only between init and cleanup.
    T_mainForm &form() { return window->form(); }
    ResultGrid &grid() { return window->grid(); }
    PreviewCommands &previews() { return window->forms().main().previews(); }
    // The player belongs to the main form's preview commands. The spies connect to its audible,
    // finished and failed signals.
    PreviewPlayer &player() { return previews().player(); }
    // Everything in the download folder. cleanup and aDownloadingRowCanBePreviewed use it to show
    // that a preview writes nothing there.
    QStringList folderEntries() const { return window->folderEntries(QDir::AllEntries); }
    void selectRow(int row) { SelectRow(grid(), row); }
    // Grid rows count from 1 and model rows from 0, so row 2 maps to model row 1.
    QModelIndex titleIndex(int row) { return grid().model()->index(row - 1, TitleColumn); }
    // Both marks must be present: a non-null icon in DecorationRole and the description "Playing
    // preview".
    bool rowMarkedPlaying(int row)
    {
        const QModelIndex title = titleIndex(row);
        return !title.data(Qt::DecorationRole).value<QIcon>().isNull() &&
               title.data(Qt::AccessibleDescriptionRole).toString() ==
                   QStringLiteral("Playing preview");
    }
    // Stricter than the absence of an icon: neither role may hold any value at all.
    bool rowMarkedQuiet(int row)
    {
        const QModelIndex title = titleIndex(row);
        return !title.data(Qt::DecorationRole).isValid() &&
               !title.data(Qt::AccessibleDescriptionRole).isValid();
    }
    // Waits for row's preview to be heard.
    void waitUntilAudible(QSignalSpy &audible, int row)
    {
        // Succeeds on any audible emission, so callers that reuse a spy clear it before starting
        // the next preview.
        QTRY_VERIFY_WITH_TIMEOUT(!audible.isEmpty(), Timeout);
        QCOMPARE(previews().previewRow(), row);
        QVERIFY(rowMarkedPlaying(row));
    }
    // Long enough that a preview is still playing when the test acts on it.
    void useLongAudio() { window->site().setAudioPace({38 * 20, 0, {}}); }

private Q_SLOTS:
    void initTestCase() { HttpClient::globalInit(); }

    // Each test gets a fresh window on a fresh site, and the site serves the chime sound.
    void init()
    {
        window = std::make_unique<WindowOnSite>(Tracks);
        window->site().setSound(SiteSound::Chime);
        // GStreamer's null sink is this test's audio output.
        form().previews().setAudioOutputCheck([] { return true; });
        // The audio output check, replaced just above with one that always passes, lets the
        // preview play on a machine with no real output.
        QVERIFY(window->show(true));
    }

    void cleanup()
    {
        // A preview leaves nothing in the download folder.
        const QStringList left = window ? folderEntries() : QStringList();
        window.reset();
        // Checked after the reset, so the window is gone even when this check fails.
        QVERIFY(left.isEmpty());
    }

    void playsEachFormatFromStartToEnd_data()
    {
        QTest::addColumn<bool>("iphone");
        QTest::addColumn<QString>("audioPath");
        QTest::addRow("mp3") << false << AudioPath(Tracks[0]);
        QTest::addRow("m4r") << true << AudioPath(Tracks[0], QStringLiteral("iphone"));
    }
    void playsEachFormatFromStartToEnd()
    {
        QFETCH(bool, iphone);
        QFETCH(QString, audioPath);
        (iphone ? form().IphoneHTMLRadioButton : form().mp3HTMLRadioButton)->setChecked(true);
        // The spies are created before the key press so that no early signal is missed.
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        QSignalSpy finished(&player(), &PreviewPlayer::finished);
        QSignalSpy failed(&player(), &PreviewPlayer::failed);
        // Started before the preview begins, so the elapsed time is an upper bound on how long it
        // played.
        QElapsedTimer clock;
        clock.start();

        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);
        // Exactly one request to the chosen format's file: mp3 for the first data row and the
        // "iphone" path for the m4r row.
        QCOMPARE(window->site().requestsTo(audioPath).size(), size_t(1));
        // The row's own cells are untouched: its text, and "download" in its status.
        QCOMPARE(grid().cell(TitleColumn, 1),
                 ResultList[0].artist + QStringLiteral(" --- ") + ResultList[0].title);
        // The status cell of row 1 still reads "download": the preview left the row's download
        // untouched.
        QCOMPARE(grid().buttonText(1, 1), QStringLiteral("download"));

        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), Timeout);
        QVERIFY(failed.isEmpty());
        // The chime lasts a second (mp3) or four (m4r): played through, not cut short.
        QVERIFY(clock.elapsed() >= (iphone ? 3500 : 900));
        // previewRow 0 means no preview is playing.
        QCOMPARE(previews().previewRow(), 0);
        QVERIFY(rowMarkedQuiet(1));
        QVERIFY(!form().NoticeLabel->isVisible());
        // No message box was raised during the whole preview.
        QVERIFY(window->forms().messages.isEmpty());
    }

    void startsFromEveryPath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("P key") << "key";
        QTest::addRow("double click on the title") << "double click";
        QTest::addRow("menu key, then the action") << "menu";
        QTest::addRow("right button, then the action") << "mouse";
    }
    // Row 2 is used so that row 1 staying quiet shows only the previewed row is marked.
    void startsFromEveryPath()
    {
        QFETCH(QString, how);
        useLongAudio();
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        if (how == QStringLiteral("key")) {
            selectRow(2);
            QTest::keyClick(&grid(), Qt::Key_P);
        } else if (how == QStringLiteral("double click")) {
            // The double click lands on the centre of row 2's title cell.
            const QPoint at = grid().visualRect(titleIndex(2)).center();
            QTest::mouseDClick(grid().viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else if (how == QStringLiteral("menu")) {
            // The keyboard-opened menu must list exactly these three actions in this order. The
            // test waits until it is visible before Return is sent to it.
            QMenu *menu = RowMenuByKey(form(), 2);
            QVERIFY(menu);
            QCOMPARE(MenuActionNames(menu),
                     (QStringList{QStringLiteral("Preview"), QStringLiteral("Copy track link"),
                                  QStringLiteral("Make ringtone from a file…")}));
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), Timeout);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QMenu *menu = RowMenuByMouse(form(), 2);
            QVERIFY(menu);
            // With the mouse-opened menu, the Preview action is looked up by its text and
            // triggered directly.
            QAction *preview = MenuAction(menu, QStringLiteral("Preview"));
            QVERIFY(preview);
            preview->trigger();
        }
        waitUntilAudible(audible, 2);
        QVERIFY(rowMarkedQuiet(1));
        // No download started, and none is active.
        QVERIFY(NoActiveDownloads());
        QVERIFY(!form().downloads().isUnderWay(2));
    }

    void stopsFromEveryPath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("Esc") << "esc";
        QTest::addRow("Stop preview in the menu") << "menu";
        QTest::addRow("another row's preview") << "other";
    }
    // Long audio keeps row 1 playing until it is stopped, so a still-empty finished spy shows the
    // preview was stopped, not played out.
    void stopsFromEveryPath()
    {
        QFETCH(QString, how);
        useLongAudio();
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        QSignalSpy finished(&player(), &PreviewPlayer::finished);
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);

        if (how == QStringLiteral("esc")) {
            QTest::keyClick(&grid(), Qt::Key_Escape);
            // Waited for, because stopping may take effect only after events run.
            QTRY_COMPARE_WITH_TIMEOUT(previews().previewRow(), 0, Timeout);
        } else if (how == QStringLiteral("menu")) {
            QMenu *menu = RowMenuByKey(form(), 1);
            QVERIFY(menu);
            QAction *stop = MenuAction(menu, QStringLiteral("Stop preview"));
            QVERIFY(stop);
            // For the playing row the menu offers "Stop preview" and no longer offers "Preview".
            QVERIFY(!MenuAction(menu, QStringLiteral("Preview")));
            stop->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(previews().previewRow(), 0, Timeout);
        } else {
            // Cleared so the wait below needs row 2's own audible signal, not row 1's earlier one.
            audible.clear();
            selectRow(2);
            QTest::keyClick(&grid(), Qt::Key_P);
            waitUntilAudible(audible, 2);
        }
        QVERIFY(rowMarkedQuiet(1));
        // Stopping the preview, whichever way, never emits finished.
        QVERIFY(finished.isEmpty());
        QVERIFY(!form().NoticeLabel->isVisible());
        // Esc with nothing playing is no one's business.
        if (how != QStringLiteral("other")) {
            // Skipped for "other", where row 2 is still playing and Esc would stop it.
            QTest::keyClick(&grid(), Qt::Key_Escape);
            QCOMPARE(previews().previewRow(), 0);
        }
    }

    void whatCannotPlayIsToldInTheWindow_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<SiteResponse>("response");
        QTest::addColumn<QString>("notice");

        // Each data row overrides one site response, either the track page or the mp3 file, and
        // gives the start of the expected notice.
        const QString page = trackPagePath(Tracks[0]);
        const QString audio = AudioPath(Tracks[0]);
        QTest::addRow("track page missing")
            << page << SiteResponse::error(404)
            << QStringLiteral("No preview: the track page could not be loaded.");
        QTest::addRow("track page without a link")
            << page << SiteResponse::html(QStringLiteral("<html><body>gone</body></html>"))
            << QStringLiteral("No preview: the track page names no audio file.");
        QTest::addRow("audio missing")
            << audio << SiteResponse::error(404)
            << QStringLiteral(
                   "No preview: the audio file could not be fetched (the server answered 404).");
        QTest::addRow("audio over the cap")
            << audio << SiteResponse::generated(PreviewFetch::MaxBytes + 1)
            << QStringLiteral("No preview: the audio file is larger than 16 MiB.");
        QTest::addRow("empty audio") << audio << SiteResponse::bytes(QByteArray(), "audio/mpeg")
                                     << QStringLiteral("No preview: the audio file is empty.");
        // 20000 bytes of fixed noise from (i * 7919 + 13) % 251. For example, i = 0 gives 13 and i
        // = 1 gives 7932 % 251 = 151.
        QByteArray noise(20000, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 7919 + 13) % 251);
        QTest::addRow("bytes no decoder understands")
            << audio << SiteResponse::bytes(noise, "audio/mpeg")
            << QStringLiteral("No preview: the audio could not be played");
    }
    void whatCannotPlayIsToldInTheWindow()
    {
        QFETCH(QString, target);
        QFETCH(SiteResponse, response);
        QFETCH(QString, notice);
        // Only the response for target changes. The rest of the site keeps serving normally.
        window->site().setResponse(target, response);
        QSignalSpy failed(&player(), &PreviewPlayer::failed);

        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), Timeout);
        QVERIFY(form().NoticeLabel->isVisible());
        // Plain text, so text that comes from the page or the server shows as written and is never
        // read as markup.
        QCOMPARE(form().NoticeLabel->textFormat(), Qt::PlainText);
        QVERIFY2(form().NoticeLabel->text().startsWith(notice),
                 qPrintable(form().NoticeLabel->text()));
        QCOMPARE(previews().previewRow(), 0);
        QVERIFY(rowMarkedQuiet(1));
        // It covers none of the window's controls.
        const QRect noticeArea = form().NoticeLabel->geometry();
        for (const QWidget *control :
             form().MainPanel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control != form().NoticeLabel && control->isVisible())
                QVERIFY2(!control->geometry().intersects(noticeArea),
                         qPrintable(control->objectName() + control->accessibleName()));
        }
        // A notice, never a message box; and the window goes on.
        QVERIFY(window->forms().messages.isEmpty());
        // Exactly one failure for one preview attempt.
        QCOMPARE(failed.size(), 1);

        // The next preview plays, and the notice stays until it fades.
        window->site().clearResponses();
        // With the override removed, row 2's preview plays while the notice is still shown.
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        selectRow(2);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 2);
        // Stopped here so the test ends with no preview running.
        previews().stop();
    }

    void withoutAnAudioOutputItSaysSoAndMarksNothing()
    {
        // With no audio output the preview is refused before anything is fetched.
        form().previews().setAudioOutputCheck([] { return false; });
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        QTRY_VERIFY(!form().NoticeLabel->isHidden());
        QCOMPARE(form().NoticeLabel->text(),
                 QStringLiteral("No audio output is available for the preview"));
        QCOMPARE(form().previews().previewRow(), 0);
        // No detail text, and the icon check below finds no playing icon on row 1.
        QVERIFY(grid().cellDetail(TitleColumn, 1).isEmpty());
        QVERIFY(
            grid().model()->index(0, TitleColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        // The audio file was never requested.
        QVERIFY(window->site().requestsTo(AudioPath(Tracks[0])).empty());
    }

    void aPreviewIsNoDownload()
    {
        useLongAudio();
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);

        // A search is not refused; it stops the preview before the rows change.
        form().LinkAdvEdit->setText(QStringLiteral("Amber"));
        form().SearchAdvGlowButtonClick();
        // Checked right after the click without waiting: the search has already stopped the
        // preview. The non-empty ResultList shows the search still produced rows.
        QCOMPARE(previews().previewRow(), 0);
        QVERIFY(window->forms().messages.isEmpty());
        QVERIFY(!ResultList.empty());

        // Nor does closing ask anything; the preview ends with the window.
        audible.clear();
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);
        // close() returns true: the window closes without asking, and no message box was recorded.
        QVERIFY(form().close());
        QVERIFY(window->forms().messages.isEmpty());
        QVERIFY(!player().isActive());
    }

    void closingWhileTheAudioIsOnItsWay()
    {
        // A second of the chime arrives, then the server goes silent.
        SiteResponse stalled = SiteResponse::bytes(chimeMp3(38 * 20), "audio/mpeg");
        // Only the first part of the longer body, as long as chimeMp3(38), is sent before the
        // response stalls.
        stalled.stallAfter = chimeMp3(38).size();
        window->site().setResponse(AudioPath(Tracks[0]), stalled);
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);
        // The preview is audible and marked on row 1 while the rest of its audio is still held
        // back.
        QCOMPARE(previews().previewRow(), 1);
        QVERIFY(rowMarkedPlaying(1));

        QVERIFY(form().close());
        QVERIFY(window->forms().messages.isEmpty());
        // The player is inactive once close() returns, even though its transfer never finished.
        QVERIFY(!player().isActive());
        // The stalled transfer is cut, so the windows go without waiting for it
        // (the low-speed limit alone would hold them for a minute).
        window.reset();
    }

    // A failed row's warning gives way to the speaker while its preview
    // plays, and comes back when the preview ends.
    void aFailedRowKeepsItsWarningAcrossAPreview()
    {
        // The 404 is set on the mp3 path, so row 1's download fails. The preview below uses the
        // m4r format, whose file the site still serves.
        window->site().setResponse(AudioPath(Tracks[0]), SiteResponse::error(404));
        form().AdvStringGridButtonClick(1, 1);
        const QString warning = QStringLiteral("Download failed: HTTP 404. Press Space to retry.");
        // The failure warning appears in the title cell's detail once the download has failed.
        QTRY_COMPARE_WITH_TIMEOUT(grid().cellDetail(TitleColumn, 1), warning, Timeout);
        // The download has ended before the preview starts, so the test shows a failed row, not a
        // running one.
        QTRY_VERIFY_WITH_TIMEOUT(NoActiveDownloads(), Timeout);

        useLongAudio();
        form().IphoneHTMLRadioButton->setChecked(true);
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);
        // While the preview plays, the speaker's description replaces the warning.
        QCOMPARE(grid().cellDetail(TitleColumn, 1), QStringLiteral("Playing preview"));
        previews().stop();
        // Checked without waiting: the warning is back as soon as stop() returns.
        QCOMPARE(grid().cellDetail(TitleColumn, 1), warning);
    }

    void aDownloadingRowCanBePreviewed()
    {
        useLongAudio();
        // The stalled body keeps row 1's download under way for the preview that follows.
        window->site().setResponse(AudioPath(Tracks[0]), StalledBody());
        form().AdvStringGridButtonClick(1, 1);
        // The download thread exists and has made exactly one request for the mp3 file.
        QTRY_VERIFY_WITH_TIMEOUT(ResultList[0].hThread &&
                                     window->site().requestsTo(AudioPath(Tracks[0])).size() == 1,
                                 Timeout);

        // Resolved again from its track page, though the record holds the
        // file address; in the format chosen now.
        form().IphoneHTMLRadioButton->setChecked(true);
        QSignalSpy audible(&player(), &PreviewPlayer::audible);
        selectRow(1);
        QTest::keyClick(&grid(), Qt::Key_P);
        waitUntilAudible(audible, 1);
        // Two requests to the track page: one from the download and one from the preview.
        QCOMPARE(window->site().requestsTo(trackPagePath(Tracks[0])).size(), size_t(2));
        QCOMPARE(window->site().requestsTo(AudioPath(Tracks[0], QStringLiteral("iphone"))).size(),
                 size_t(1));
        // Row 1's status still shows the download's progress while the preview plays.
        QVERIFY(grid().hasProgress(1, 1));
        previews().stop();
        // The download is cancelled and the test waits for the folder to empty, so cleanup's
        // empty-folder check holds.
        form().downloads().cancel(1);
        QTRY_VERIFY_WITH_TIMEOUT(NoActiveDownloads(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(folderEntries().isEmpty(), Timeout);
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
