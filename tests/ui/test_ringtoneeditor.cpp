// The ringtone editor on local files, offscreen: the track read into the
// waveform, the selection's limits by format, saving into the folder with a
// notice, and files it cannot read or selections it cannot cut.

#include "tests/media/audioFixtures.h"
#include "ui/forms/ringtoneEditor.h"
#include "ui/widgets/waveformMarker.h"
#include "ui/widgets/waveformView.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Drives a ringtone editor offscreen against one 20 s WAV fixture, which initTestCase writes into
// a source folder shared by all tests, while init gives each test a new, empty output folder. Each
// test builds the editor through openEditor, which collects the editor's notices into a list. It
// then waits for the asynchronous track read with waitForRead before it works the waveform, format
// box, fades or save button. A save is judged three ways at once: by the saved signal, by the
// output folder's listing and by the notice list. Timeout is the 30 s limit on every signal wait.
constexpr int Timeout = 30000;

} // namespace

class TestRingtoneEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir source;
    // Held by pointer so init can replace it. The old folder and its files are removed when the
    // previous QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> folder;
    QString track;
    // Every text the editor passed to its notice callback, in order, for the current test only.
    QStringList notices;

    // The notice lambda captures this, so an editor built here must not outlive the test object.
    std::unique_ptr<RingtoneEditor> openEditor(const QString &input,
                                               RingtoneKind kind = RingtoneKind::Mp3)
    {
        RingtoneEditorSetup setup;
        setup.input = input;
        setup.folder = folder->path();
        setup.kind = kind;
        setup.notice = [this](const QString &text) { notices << text; };
        auto editor = std::make_unique<RingtoneEditor>(std::move(setup));
        editor->show();
        return editor;
    }
    // The spy is created before isReading is checked, so a trackRead emitted in between is still
    // caught. The result is true when no read is under way, false on timeout, and otherwise the
    // boolean first argument of trackRead.
    bool waitForRead(RingtoneEditor &editor)
    {
        QSignalSpy read(&editor, &RingtoneEditor::trackRead);
        if (!editor.isReading())
            return true;
        if (!read.wait(Timeout))
            return false;
        return read.constFirst().constFirst().toBool();
    }
    QStringList folderEntries() const
    {
        // Hidden files are listed too, so a leftover temporary or partial file would show up in
        // any comparison.
        return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(source.isValid());
        // The ringtone is named after the track's tags, not its file name.
        track = source.filePath(QStringLiteral("track01.wav"));
        // The fixture is 20 s long, which the duration check in readsTheTrackAndSavesTheSelection
        // relies on.
        QVERIFY(AudioFixtures::writeAudio(track, AudioFixtures::bedWithBurst(20),
                                          QStringLiteral("Rain Song"),
                                          QStringLiteral("Amber Lane")));
    }

    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        notices.clear();
    }

    void readsTheTrackAndSavesTheSelection()
    {
        auto editor = openEditor(track);
        QVERIFY(waitForRead(*editor));
        WaveformView &view = *editor->waveform();
        // The duration only has to be within 0.1 s of 20, and the whole track must have loaded.
        QVERIFY(qAbs(view.duration() - 20) < 0.1);
        QCOMPARE(view.loadedSeconds(), view.duration());
        // The default selection is the first 30 s, cut at the end of the track.
        QCOMPARE(view.selectionStart(), 0.0);
        QCOMPARE(view.selectionEnd(), view.duration());
        view.setSelection(10, 15);
        // Selecting 10 to 15 s gives start 0:10.0, end 0:15.0 and length 15 − 10 = 5 s, shown as
        // 0:05.0.
        QCOMPARE(editor->lengthText(), QStringLiteral("Start 0:10.0   End 0:15.0   Length 0:05.0"));

        // The spy exists before the click, so a save that finishes quickly is not missed.
        QSignalSpy saved(editor.get(), &RingtoneEditor::saved);
        QVERIFY(editor->saveButton()->isEnabled());
        editor->saveButton()->click();
        QVERIFY(saved.wait(Timeout));
        // The expected name is the artist tag, two underscores, the title tag, then " (ringtone)"
        // and the MP3 extension.
        const QString name = QStringLiteral("Amber Lane__Rain Song (ringtone).mp3");
        QCOMPARE(saved.constFirst().constFirst().toString(), folder->filePath(name));
        // Only the finished file is in the folder, with no temporary file left beside it.
        QCOMPARE(folderEntries(), QStringList{name});
        QCOMPARE(notices, QStringList{QStringLiteral("Ringtone saved as ") + name});
        QCOMPARE(editor->statusText(), notices.constFirst());
    }

    void iphoneFormatLimitsTheSelection()
    {
        auto editor = openEditor(track, RingtoneKind::M4r);
        QCOMPARE(editor->formatBox()->currentText(), QStringLiteral("iPhone .m4r"));
        // In M4R format the selection is capped at 40 s. Moving the box to its first entry makes
        // the reported maximum 0.
        QCOMPARE(editor->waveform()->maximumSelection(), 40.0);
        editor->formatBox()->setCurrentIndex(0);
        QCOMPARE(editor->waveform()->maximumSelection(), 0.0);
        // The read is awaited so it has ended before the editor is destroyed at scope end.
        QVERIFY(waitForRead(*editor));
    }

    void refusedSelectionCannotBeSaved()
    {
        auto editor = openEditor(track);
        QVERIFY(waitForRead(*editor));
        editor->waveform()->setSelection(2, 4);
        // Fades of 1.5 s plus 1.5 s make 3 s, more than the 2 s selection, so saving is disabled
        // and the status gives a reason. Fades of 0.5 s plus 0.5 s make 1 s, which fits, so save
        // is enabled again and the status is cleared.
        editor->setFades(1.5, 1.5);
        QVERIFY(!editor->saveButton()->isEnabled());
        QVERIFY(!editor->statusText().isEmpty());
        editor->setFades(0.5, 0.5);
        QVERIFY(editor->saveButton()->isEnabled());
        QVERIFY(editor->statusText().isEmpty());
    }

    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("empty") << QByteArray();
        // Two inputs with no audio in them: zero bytes, and a short HTML error page.
        QTest::addRow("not audio") << QByteArray("<html><body>404</body></html>\n");
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(QByteArray, bytes);
        const QString path = source.filePath(QStringLiteral("broken.mp3"));
        QFile file(path);
        // The same broken.mp3 path is used for each data row, and Truncate drops the previous
        // row's bytes.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        auto editor = openEditor(path);
        QVERIFY(!waitForRead(*editor));
        // The status names the file by its base name and puts the reason after the colon. The same
        // text must be the one notice.
        QVERIFY(editor->statusText().startsWith(QStringLiteral("broken.mp3 cannot be read: ")));
        QCOMPARE(notices, QStringList{editor->statusText()});
        QVERIFY(!editor->saveButton()->isEnabled());
        // save is called directly, past the disabled button, and must still write nothing.
        editor->save();
        QVERIFY(folderEntries().isEmpty());
    }

    void closingWhileSavingLeavesNoPartialFile()
    {
        auto editor = openEditor(track);
        QVERIFY(waitForRead(*editor));
        editor->save();
        // save starts asynchronously, so it is still running when reject closes the editor and
        // reset destroys it.
        QVERIFY(editor->isSaving());
        editor->reject();
        editor.reset();
        // Either the save ended before the close saw it, or it left nothing.
        for (const QString &entry : folderEntries())
            QCOMPARE(entry, QStringLiteral("Amber Lane__Rain Song (ringtone).mp3"));
    }
};

QTEST_MAIN(TestRingtoneEditor)
#include "test_ringtoneeditor.moc"
