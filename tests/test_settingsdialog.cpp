// The proxy settings dialog offscreen: its switch, Save, the close box, and
// what reopening loads from the store.
#include "platform/BelvoxApplication.h"
#include "settings/settingsStore.h"
#include "tests/support/FormsFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

using SettingsStore::Reader;

// These are the five keys the dialog owns: "proxy" holds the switch as an integer, and mid(1)
// gives the four texts.
const QStringList ProxyValues = {"proxy", "server", "port", "username", "password"};

// QVERIFY returns only from this helper on failure; the failure is still recorded, but the caller
// goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// This gives an empty array when no settings file exists. The tests read the raw text to see keys
// whose values are empty.
QByteArray fileText()
{
    QFile file(SettingsStore::location(SettingsKey));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The field order matches the braces the tests use, e.g. {"h", "1", "u", "p"} gives server h, port
// 1, username u, password p.
struct Typed
{
    QString server, port, username, password;
};

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FormsFixture> forms;

    T_settingsForm &dialog() { return forms->settings(); }

    void type(const Typed &typed, bool switchOn)
    {
        // The checkbox is clicked only when its state differs, so the switch changes through the
        // same path as a user's click and is never toggled twice.
        if (dialog().ProxyALCheckBox->isChecked() != switchOn)
            QTest::mouseClick(dialog().ProxyALCheckBox, Qt::LeftButton);
        dialog().ServerALEdit->setText(typed.server);
        dialog().PortALEdit->setText(typed.port);
        dialog().UsernameALEdit->setText(typed.username);
        dialog().PasswordALEdit->setText(typed.password);
    }

    Typed shown()
    {
        return {dialog().ServerALEdit->text(), dialog().PortALEdit->text(),
                dialog().UsernameALEdit->text(), dialog().PasswordALEdit->text()};
    }

    QList<bool> editsEnabled()
    {
        return {dialog().ServerALEdit->isEnabled(), dialog().PortALEdit->isEnabled(),
                dialog().UsernameALEdit->isEnabled(), dialog().PasswordALEdit->isEnabled()};
    }

    // Shows the dialog without blocking and waits until it has been activated.
    void openDialog()
    {
        // open() returns at once, unlike exec(). QTRY_VERIFY keeps the event loop running until
        // the dialog is active or the default timeout passes.
        dialog().open();
        QTRY_VERIFY(dialog().isActiveWindow());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both site addresses point at the loopback interface, so any request the forms make stays
        // local.
        qputenv("BELVOX_SITE", "http://127.0.0.1:9");
        qputenv("BELVOX_UPDATE_SITE", "http://127.0.0.1:9");
    }

    void init()
    {
        // Each test gets an empty home and config folder, set before the forms are built, so the
        // settings store starts with no file.
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home->filePath(QStringLiteral("config")).toUtf8());
        forms = std::make_unique<FormsFixture>();
    }

    void cleanup()
    {
        // The forms go before the temporary home, so nothing is written into a folder that has
        // been removed.
        forms.reset();
        home.reset();
    }

    void startsSwitchedOffWithCreamEdits()
    {
        // This is checked without opening the dialog, so it is the state right after construction.
        QVERIFY(!dialog().ProxyALCheckBox->isChecked());
        QCOMPARE(editsEnabled(), QList<bool>({false, false, false, false}));
        const QPalette p = dialog().PasswordALEdit->palette();
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Base), QColor(0xFF, 0xFB, 0xF0));
        QCOMPARE(dialog().PasswordALEdit->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog().size(), QSize(358, 126));
    }

    void switchEnablesAndDisablesTheEdits()
    {
        openDialog();
        type({"h", "1", "u", "p"}, true);
        QCOMPARE(editsEnabled(), QList<bool>({true, true, true, true}));
        QTest::mouseClick(dialog().ProxyALCheckBox, Qt::LeftButton);
        QCOMPARE(editsEnabled(), QList<bool>({false, false, false, false}));
        // Switching off disables the edits but leaves their text.
        QCOMPARE(shown().server, QStringLiteral("h"));
    }

    void tabVisitsSwitchEditsAndSave()
    {
        openDialog();
        type({}, true);
        dialog().ProxyALCheckBox->setFocus();
        QList<QWidget *> visited;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        // Tab goes from the server to the username before the port, so the focus order differs
        // from the field order of Typed.
        const QList<QWidget *> expected = {dialog().ServerALEdit, dialog().UsernameALEdit,
                                           dialog().PortALEdit, dialog().PasswordALEdit,
                                           dialog().SaveAdvGlowButton};
        QCOMPARE(visited, expected);
    }

    void saveWithTheSwitchOnStoresTheTextsAsTyped()
    {
        openDialog();
        // The texts have leading and trailing spaces, a port with a letter, an empty username and
        // a password with quote and colon. Each must be stored exactly as typed.
        type({"  proxy.local ", " 8080x", "", "p w:\"x\""}, true);
        QTest::mouseClick(dialog().SaveAdvGlowButton, Qt::LeftButton);

        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(1));
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("  proxy.local "));
        QCOMPARE(store->readString(QStringLiteral("port")), QStringLiteral(" 8080x"));
        QCOMPARE(store->readString(QStringLiteral("password")), QStringLiteral("p w:\"x\""));
        // The raw text shows that the empty username was written as a key rather than skipped.
        QVERIFY(fileText().contains("username="));
    }

    void saveWithTheSwitchOffRemovesTheFiveValues()
    {
        // The unrelated "path" value shows that switching off removes only the proxy keys.
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/music"));
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        for (const QString &value : ProxyValues.mid(1))
            SettingsStore::writeString(SettingsKey, value, QStringLiteral("stored"));
        openDialog();
        type({"typed", "typed", "typed", "typed"}, false);

        QTest::mouseClick(dialog().SaveAdvGlowButton, Qt::LeftButton);

        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        const QByteArray text = fileText();
        for (const QString &value : ProxyValues)
            QVERIFY2(!text.contains(value.toUtf8() + '='), text.constData());
        QVERIFY(text.contains("path=/music"));

        // The next load leaves the typed texts, out of use.
        dialog().FormActivate();
        QVERIFY(!dialog().ProxyALCheckBox->isChecked());
        QCOMPARE(shown().server, QStringLiteral("typed"));
        QCOMPARE(editsEnabled(), QList<bool>({false, false, false, false}));
    }

    void closeBoxWritesNothingAndKeepsWhatWasTyped()
    {
        openDialog();
        type({"h", "3128", "u", "p"}, true);
        // Closing by the close box rejects the dialog. Nothing was ever saved in this fresh home,
        // so the file must not exist, yet proxyFields keeps what was typed.
        dialog().close();
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(SettingsStore::location(SettingsKey)));
        QCOMPARE(dialog().proxyFields().port, QStringLiteral("3128"));
        QVERIFY(dialog().proxyFields().enabled);
    }

    // A positive switch value turns the edits on and loads the texts, and missing texts load as
    // empty. A zero, negative or absent switch leaves the typed texts. With no file nothing is
    // loaded, so the switch stays on from typing.
    void reopeningLoadsFromTheStore_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no settings file
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        // The quotes around the password are part of the file's syntax; the loaded value keeps its
        // spaces, " secret ".
        const QByteArray stored = "server=stored\npassword=\" secret \"\n";
        QTest::addRow("stored on") << "proxy=1\n" + stored << true << "stored"
                                   << " secret ";
        QTest::addRow("stored on, values missing") << QByteArray("proxy=5\n") << true << ""
                                                   << "";
        QTest::addRow("stored zero") << "proxy=0\n" + stored << false << "typed"
                                     << "typed";
        QTest::addRow("stored negative") << "proxy=-1\n" + stored << false << "typed"
                                         << "typed";
        QTest::addRow("no switch stored") << stored << false << "typed"
                                          << "typed";
        QTest::addRow("no settings file") << QByteArray() << true << "typed"
                                          << "typed";
    }
    void reopeningLoadsFromTheStore()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, switchOn);
        QFETCH(QString, server);
        QFETCH(QString, password);
        openDialog();
        // The typing and the close give each row the same starting point, so the second open shows
        // whether values came from the store.
        type({"typed", "typed", "typed", "typed"}, true);
        dialog().close();
        if (!contents.isEmpty())
            writeFile(SettingsStore::location(SettingsKey), "[General]\n" + contents);

        openDialog();

        QCOMPARE(dialog().ProxyALCheckBox->isChecked(), switchOn);
        QCOMPARE(editsEnabled(), QList<bool>({switchOn, switchOn, switchOn, switchOn}));
        QCOMPARE(shown().server, server);
        QCOMPARE(shown().password, password);
    }

    void comingBackFromAnotherProgramKeepsWhatWasTyped()
    {
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("stored"));
        openDialog();
        QCOMPARE(shown().server, QStringLiteral("stored"));
        dialog().ServerALEdit->setText(QStringLiteral("typed"));
        // Leaving for another program and coming back must not reload from the store over the text
        // typed since opening.
        QEvent away(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&dialog(), &away);
        QEvent back(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&dialog(), &back);
        QCOMPARE(shown().server, QStringLiteral("typed"));
    }

    void settingsButtonOpensTheDialogAndSaveStores()
    {
        // This is queued before the click because the click does not return until the dialog
        // closes; the typing and Save run from inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog(), [this] {
            type({"10.0.0.9", "8080", "", ""}, true);
            QTest::mouseClick(dialog().SaveAdvGlowButton, Qt::LeftButton);
        });
        QTest::mouseClick(forms->main().SettingsAdvGlowButton, Qt::LeftButton);
        QVERIFY(!dialog().isVisible());
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("10.0.0.9"));
    }

    void wrongTypeWhileLoadingReachesTheErrorHandler()
    {
        // "on" is not an integer, so the load reports an error through a message box, which the
        // fixture records. QTRY waits in case it comes after open returns.
        writeFile(SettingsStore::location(SettingsKey), "[General]\nproxy=on\n");
        openDialog();
        QTRY_COMPARE(forms->messageTexts(), QStringList{"Invalid data type for 'proxy'"});
    }
};

int main(int argc, char *argv[])
{
    // The application object must exist before the test object and qExec, which runs each private
    // slot with init and cleanup around it.
    BelvoxApplication application(argc, argv);
    TestSettingsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsdialog.moc"
