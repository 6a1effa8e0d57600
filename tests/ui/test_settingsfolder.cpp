// The download folder of the main window: what each activation shows, what a
// choice with the browse button stores, and how it survives a restart.
#include "rules/settings/settingsStore.h"
#include "tests/support/formsFixture.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/widgets/directoryEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

using SettingsStore::Reader;

// Reads one string from the store. "<no file>" stands apart from an empty value, so a missing file
// shows up in a compare.
QString stored(const QString &value)
{
    const auto store = Reader::open(SettingsKey);
    return store ? store->readString(value) : QStringLiteral("<no file>");
}

// Whether the settings file holds text, read directly from the disk.
bool fileContains(const QByteArray &text)
{
    QFile file(SettingsStore::location(SettingsKey));
    // False both when the file cannot be opened and when the text is absent.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

} // namespace

class TestSettingsFolder : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FormsFixture> forms;

    // A path under the temporary home. It is valid only between init() and cleanup().
    QString folder(const QString &name) const { return home->filePath(name); }
    QString documents() const { return folder(QStringLiteral("Documents")); }
    QString settingsFile() const { return SettingsStore::location(SettingsKey); }
    DirectoryEdit &field() { return *forms->main().SaveAdvDirectoryEdit; }

    // Chooses a folder the way the user does: the browse button and its picker.
    void browseTo(const QString &chosen)
    {
        QString title;
        DirectoryEdit::setFolderPicker([&](QWidget *, const QString &t, const QString &) {
            title = t;
            return chosen;
        });
        // The click runs the picker synchronously and applies its returned path before mouseClick
        // returns.
        QTest::mouseClick(field().browseButton(), Qt::LeftButton);
        DirectoryEdit::setFolderPicker({});
        QCOMPARE(title, QStringLiteral("Select Directory"));
    }

    void restart()
    {
        // The old fixture is destroyed before the new one is built, so the new forms know only
        // what reached the store.
        forms.reset();
        forms = std::make_unique<FormsFixture>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("BELVOX_SITE", "http://127.0.0.1:9");
        qputenv("BELVOX_UPDATE_SITE", "http://127.0.0.1:9");
    }

    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", folder(QStringLiteral("config")).toUtf8());
        // "Documents" is the default folder, "documents" tests letter case, "Music" is a folder to
        // choose, and "Gone" is removed later. Making both spellings needs a case-sensitive file
        // system, or the second mkdir fails.
        for (const char *name : {"Documents", "documents", "Music", "Gone"})
            QVERIFY(QDir(home->path()).mkdir(QString::fromLatin1(name)));
        forms = std::make_unique<FormsFixture>();
    }

    void cleanup()
    {
        forms.reset();
        home.reset();
    }

    void firstStartShowsDocumentsAndCreatesNothing()
    {
        // The first activation shows the Documents folder under the home without writing any file,
        // and leaves the proxy switch off.
        forms->main().FormActivate();
        QCOMPARE(field().text(), documents());
        QVERIFY(!QFile::exists(settingsFile()));
        QVERIFY(!forms->settings().ProxyALCheckBox->isChecked());
        QVERIFY(forms->messages.isEmpty());
    }

    void storedFolderIsShown()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder("Music"));
        forms->main().FormActivate();
        QCOMPARE(field().text(), folder("Music"));
        QCOMPARE(stored(QStringLiteral("path")), folder("Music"));
    }

    void removedFolderFallsBackAndIsForgotten()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder("Gone"));
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("px"));
        // The stored folder disappears before activation. The proxy keys are stored beside it to
        // show that forgetting the path touches nothing else.
        QVERIFY(QDir(folder("Gone")).removeRecursively());

        forms->main().FormActivate();

        QCOMPARE(field().text(), documents());
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("path")), QString());
        // The path key itself is gone from the file, not just emptied.
        QVERIFY(!fileContains("path="));
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(1));
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("px"));
    }

    void choiceIsStoredUnlessItIsTheDocumentsFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("kept");
        // Only a path exactly equal to the Documents folder counts as the default. A trailing
        // separator or another letter case is kept and stored as chosen.
        QTest::addRow("documents folder") << "Documents" << false;
        QTest::addRow("another folder") << "Music" << true;
        QTest::addRow("documents with a trailing separator") << "Documents/" << true;
        QTest::addRow("documents in other letter case") << "documents" << true;
    }
    void choiceIsStoredUnlessItIsTheDocumentsFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, kept);
        // Start from a stored folder, so that a choice that is not kept must
        // remove it.
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder("Gone"));
        // "Gone" still exists here, so it is shown. Browsing to Music then stores a value that the
        // next choice must replace or remove.
        forms->main().FormActivate();
        browseTo(folder("Music"));
        QCOMPARE(stored(QStringLiteral("path")), folder("Music"));

        browseTo(folder(chosen));

        // The field shows the chosen path exactly, for example ending in "Documents/" for the
        // trailing-separator row.
        QCOMPARE(field().text(), folder(chosen));
        // For the plain Documents row the key is removed, although Music was stored just before.
        QCOMPARE(fileContains("path="), kept);
        if (kept)
            QCOMPARE(stored(QStringLiteral("path")), folder(chosen));
    }

    void choiceOfAMissingFolderIsUndone()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder("Music"));
        forms->main().FormActivate();
        // "Nowhere" was never created, so both the field and the store keep Music.
        browseTo(folder("Nowhere"));
        QCOMPARE(field().text(), folder("Music"));
        QCOMPARE(stored(QStringLiteral("path")), folder("Music"));
    }

    void fieldTakesNoTyping()
    {
        forms->main().FormActivate();
        // Typed characters and Backspace leave the field at the Documents folder, because the
        // field takes no typing.
        QTest::keyClicks(field().lineEdit(), QStringLiteral("/tmp"));
        QTest::keyClick(field().lineEdit(), Qt::Key_Backspace);
        QCOMPARE(field().text(), documents());
    }

    void activationOnTheSameFolderWritesNothing()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), folder("Music"));
        forms->main().FormActivate();
        // The proxy is stored as on; what is typed in the dialog must survive
        // an activation that does not change the folder.
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("stored"));
        // Text typed into the dialog after the first activation. A reload from the store would
        // replace it with "stored".
        forms->settings().ServerALEdit->setText(QStringLiteral("typed"));
        struct stat before = {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile()).constData(), &before), 0);

        forms->main().FormActivate();

        struct stat after = {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile()).constData(), &after), 0);
        // An unchanged inode shows the settings file was not replaced by a new file during the
        // second activation.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(forms->settings().ServerALEdit->text(), QStringLiteral("typed"));
    }

    void folderChangeLoadsTheProxyIntoTheHiddenDialog()
    {
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"),
                                   QStringLiteral("10.1.1.1"));
        SettingsStore::writeString(SettingsKey, QStringLiteral("port"), QStringLiteral("3128"));

        // The first activation changes the shown folder and so loads the stored proxy into the
        // settings dialog, even though that dialog is never shown.
        forms->main().FormActivate();

        T_settingsForm &dialog = forms->settings();
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.ProxyALCheckBox->isChecked());
        QVERIFY(dialog.ServerALEdit->isEnabled());
        QCOMPARE(dialog.ServerALEdit->text(), QStringLiteral("10.1.1.1"));
        QCOMPARE(dialog.PortALEdit->text(), QStringLiteral("3128"));
    }

    void browsedFolderSurvivesARestart()
    {
        // The browsed folder is stored, so a new fixture reading the same home shows it again.
        forms->main().FormActivate();
        browseTo(folder("Music"));
        restart();
        forms->main().FormActivate();
        QCOMPARE(field().text(), folder("Music"));
    }

    void wrongTypeReachesTheErrorHandler_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        // "yes" is not an integer. "@ByteArray(...)" is the INI form of a byte array, not a
        // string, so each key fails its type check.
        QTest::addRow("proxy") << QByteArray("proxy=yes") << "Invalid data type for 'proxy'";
        QTest::addRow("path") << QByteArray("path=@ByteArray(/x)")
                              << "Invalid data type for 'path'";
    }
    void wrongTypeReachesTheErrorHandler()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        // The file is written directly, bypassing the store's own writers, so the badly typed
        // value reaches the disk.
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + contents + "\n");
        file.close();

        // A real activation event rather than FormActivate, so the error path through the window's
        // event handling is exercised.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&forms->main(), &activation);

        // Exactly one message, of kind Error, with the key named in quotes.
        QCOMPARE(forms->messages.size(), 1);
        QCOMPARE(forms->messages[0].first, MessageBox::Kind::Error);
        QCOMPARE(forms->messages[0].second, message);
    }
};

int main(int argc, char *argv[])
{
    // The application must exist before any form in the fixture is built.
    BelvoxApplication application(argc, argv);
    TestSettingsFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsfolder.moc"
