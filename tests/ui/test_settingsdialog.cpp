// The proxy settings dialog offscreen: its switch, Save, the close box, and
// what reopening loads from the store.
#include "rules/settings/settingsStore.h"
#include "tests/support/formsFixture.h"
#include "tests/support/platformTitle.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/forms/appearance.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

using SettingsStore::Reader;

// The five keys the dialog's proxy settings occupy in the store. The first is the switch, written
// as an integer; the rest are strings. That is why the switch-off test writes only mid(1) as
// strings.
const QStringList ProxyValues = {"proxy", "server", "port", "username", "password"};

// Creates the parent folder first, because the configuration folder under a fresh temporary home
// does not exist yet. Truncate replaces whatever an earlier step left in the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Raw bytes of the settings file, read past the store's reader. An unreadable or missing file
// gives an empty array, so a contains() check on it finds no key at all.
QByteArray fileText()
{
    QFile file(SettingsStore::location(SettingsKey));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The four edit texts, in the order server, port, username, password. type(), shown() and
// editsEnabled() all use this order. The tab order checked below differs from it.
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

    // The fixture's settings form. It is valid only between init() and cleanup(), because the
    // fixture is rebuilt for every test.
    T_settingsForm &dialog() { return forms->settings(); }

    // Clicks the switch only when its state differs, so a change goes through the same path as a
    // user's click and its handler runs. The texts are then set with setText, which works whether
    // the edits are enabled or not.
    void type(const Typed &typed, bool switchOn)
    {
        if (dialog().ProxyALCheckBox->isChecked() != switchOn)
            QTest::mouseClick(dialog().ProxyALCheckBox, Qt::LeftButton);
        dialog().ServerALEdit->setText(typed.server);
        dialog().PortALEdit->setText(typed.port);
        dialog().UsernameALEdit->setText(typed.username);
        dialog().PasswordALEdit->setText(typed.password);
    }

    // Reads the four edits back in Typed order, so results compare field by field with what type()
    // set.
    Typed shown()
    {
        return {dialog().ServerALEdit->text(), dialog().PortALEdit->text(),
                dialog().UsernameALEdit->text(), dialog().PasswordALEdit->text()};
    }

    // Enabled state of the four edits in Typed order. It is compared against four-element lists
    // such as {false, false, false, false}.
    QList<bool> editsEnabled()
    {
        return {dialog().ServerALEdit->isEnabled(), dialog().PortALEdit->isEnabled(),
                dialog().UsernameALEdit->isEnabled(), dialog().PasswordALEdit->isEnabled()};
    }

    // Shows the dialog without blocking and waits until it has been activated.
    void openDialog()
    {
        // QDialog::open shows the dialog without a nested event loop, so the test keeps control.
        dialog().open();
        // Polls while processing events until the offscreen platform has activated the window.
        // Several tests rely on this, because opening is when the dialog loads from the store (see
        // reopeningLoadsFromTheStore).
        QTRY_VERIFY(dialog().isActiveWindow());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both site variables are set before any form is created, so requests the forms make go to
        // the local machine.
        qputenv("BELVOX_SITE", "http://127.0.0.1:9");
        qputenv("BELVOX_UPDATE_SITE", "http://127.0.0.1:9");
    }

    void init()
    {
        // A new temporary home per test, so each test starts with no settings file, as
        // closeBoxWritesNothingAndKeepsWhatWasTyped checks.
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home->filePath(QStringLiteral("config")).toUtf8());
        // Created last, after HOME and XDG_CONFIG_HOME are set, so the fixture's forms see the
        // temporary home.
        forms = std::make_unique<FormsFixture>();
    }

    void cleanup()
    {
        // The forms go first, then the temporary home, whose destructor removes the folder.
        forms.reset();
        home.reset();
    }

    // The state with no settings file: switch off, all four edits disabled, the password shown in
    // plain text, and a fixed size.
    void startsSwitchedOffWithCreamEdits()
    {
        QVERIFY(!dialog().ProxyALCheckBox->isChecked());
        QCOMPARE(editsEnabled(), QList<bool>({false, false, false, false}));
        // Only the disabled Base colour is checked, because all the edits are disabled in this
        // state.
        const QPalette p = dialog().PasswordALEdit->palette();
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Base), QColor(0xFF, 0xFB, 0xF0));
        QCOMPARE(dialog().PasswordALEdit->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog().size(), QSize(358, 126));
    }

    void switchEnablesAndDisablesTheEdits()
    {
        openDialog();
        // The switch starts off, so type() clicks it once to turn it on.
        type({"h", "1", "u", "p"}, true);
        QCOMPARE(editsEnabled(), QList<bool>({true, true, true, true}));
        // A second click turns the switch off again. The edits are disabled, but their texts stay,
        // as the check on "h" shows.
        QTest::mouseClick(dialog().ProxyALCheckBox, Qt::LeftButton);
        QCOMPARE(editsEnabled(), QList<bool>({false, false, false, false}));
        QCOMPARE(shown().server, QStringLiteral("h"));
    }

    void tabVisitsSwitchEditsAndSave()
    {
        openDialog();
        // Empty texts; this only turns the switch on, since disabled edits would be skipped by
        // Tab.
        type({}, true);
        dialog().ProxyALCheckBox->setFocus();
        QList<QWidget *> visited;
        // Five presses, one for each widget after the switch. Each press is sent to whatever holds
        // focus at that moment.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        // The expected tab order puts username before port, unlike the Typed order.
        const QList<QWidget *> expected = {dialog().ServerALEdit, dialog().UsernameALEdit,
                                           dialog().PortALEdit, dialog().PasswordALEdit,
                                           dialog().SaveAdvGlowButton};
        QCOMPARE(visited, expected);
    }

    void saveWithTheSwitchOnStoresTheTextsAsTyped()
    {
        openDialog();
        // Leading and trailing spaces, a non-numeric port, an empty username, and quotes and a
        // colon in the password. All must reach the store unchanged.
        type({"  proxy.local ", " 8080x", "", "p w:\"x\""}, true);
        QTest::mouseClick(dialog().SaveAdvGlowButton, Qt::LeftButton);

        // Save both hides the dialog and accepts it.
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(1));
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("  proxy.local "));
        QCOMPARE(store->readString(QStringLiteral("port")), QStringLiteral(" 8080x"));
        QCOMPARE(store->readString(QStringLiteral("password")), QStringLiteral("p w:\"x\""));
        // The empty username is still written as a key, which only the raw file text shows.
        QVERIFY(fileText().contains("username="));
    }

    void saveWithTheSwitchOffRemovesTheFiveValues()
    {
        // The path is a key outside the proxy set. It proves that Save removes only the five proxy
        // keys.
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/music"));
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        // mid(1) skips "proxy", which was written as an integer just above.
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
        // The close box rejects the dialog. No file is created, yet proxyFields() still holds the
        // typed port and the switch state.
        dialog().close();
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(SettingsStore::location(SettingsKey)));
        QCOMPARE(dialog().proxyFields().port, QStringLiteral("3128"));
        QVERIFY(dialog().proxyFields().enabled);
    }

    void reopeningLoadsFromTheStore_data()
    {
        // Each row's contents are written after a "[General]" header line. An empty array writes
        // no file at all.
        QTest::addColumn<QByteArray>("contents"); // empty: no settings file
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        // The quotes around the password are part of the INI text. The loaded value keeps the
        // spaces inside them, giving " secret ".
        const QByteArray stored = "server=stored\npassword=\" secret \"\n";
        QTest::addRow("stored on") << "proxy=1\n" + stored << true << "stored"
                                   << " secret ";
        // Any positive value turns the switch on; 5 acts like 1. Absent server and password keys
        // then load as empty, replacing "typed".
        QTest::addRow("stored on, values missing") << QByteArray("proxy=5\n") << true << ""
                                                   << "";
        // Zero, negative or absent switch values leave the switch off. Stored texts are then not
        // loaded, so the edits keep "typed".
        QTest::addRow("stored zero") << "proxy=0\n" + stored << false << "typed"
                                     << "typed";
        QTest::addRow("stored negative") << "proxy=-1\n" + stored << false << "typed"
                                         << "typed";
        QTest::addRow("no switch stored") << stored << false << "typed"
                                          << "typed";
        // Without a file nothing is loaded. The state from the first opening stays: switch on,
        // edits enabled, typed texts.
        QTest::addRow("no settings file") << QByteArray() << true << "typed"
                                          << "typed";
    }
    void reopeningLoadsFromTheStore()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, switchOn);
        QFETCH(QString, server);
        QFETCH(QString, password);
        // The first opening and closing leave the typed state in the dialog. The file is written
        // only while the dialog is closed, so only the second opening can load it.
        openDialog();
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

    // Opening loads "stored". A bare deactivate and activate pair, unlike closing and opening
    // again, does not reload, so the edit keeps the text typed after that load.
    void comingBackFromAnotherProgramKeepsWhatWasTyped()
    {
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("stored"));
        openDialog();
        QCOMPARE(shown().server, QStringLiteral("stored"));
        dialog().ServerALEdit->setText(QStringLiteral("typed"));
        QEvent away(QEvent::WindowDeactivate);
        // sendEvent delivers the events synchronously, so the check that follows sees their
        // effect.
        QCoreApplication::sendEvent(&dialog(), &away);
        QEvent back(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&dialog(), &back);
        QCOMPARE(shown().server, QStringLiteral("typed"));
    }

    void settingsButtonOpensTheDialogAndSaveStores()
    {
        // Clicking the main window's button does not return until the dialog closes. The typing
        // and Save are therefore queued on a zero timer that runs inside the dialog's own event
        // loop. The dialog as context object drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog(), [this] {
            type({"10.0.0.9", "8080", "", ""}, true);
            QTest::mouseClick(dialog().SaveAdvGlowButton, Qt::LeftButton);
        });
        QTest::mouseClick(forms->main().SettingsAdvGlowButton, Qt::LeftButton);
        // By the time the click returns, Save has closed the dialog and written the store.
        QVERIFY(!dialog().isVisible());
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("10.0.0.9"));
    }

    void captionsGrowWithAWideFont()
    {
        // Far wider than the Tahoma the layout was drawn for.
        dialog().BottomAdvPanel->setFont(Appearance::tahoma(20));
        openDialog();

        const QRect panel = dialog().BottomAdvPanel->rect();
        const QRect proxySwitch = dialog().ProxyALCheckBox->geometry();
        // The switch is given at least its size hint and does not overlap the Save button.
        QVERIFY(proxySwitch.width() >= dialog().ProxyALCheckBox->sizeHint().width());
        QVERIFY(proxySwitch.height() >= dialog().ProxyALCheckBox->sizeHint().height());
        QVERIFY(!proxySwitch.intersects(dialog().SaveAdvGlowButton->geometry()));

        const QList<QPair<QLabel *, QLineEdit *>> fields{
            {dialog().ServerStaticText, dialog().ServerALEdit},
            {dialog().UsernameStaticText, dialog().UsernameALEdit},
            {dialog().PortStaticText, dialog().PortALEdit},
            {dialog().PasswordStaticText, dialog().PasswordALEdit}};
        // For every caption: not cut below its size hint, clear of its own edit, inside the panel,
        // its edit not collapsed, and clear of every other edit.
        for (const auto &[caption, edit] : fields) {
            const QRect text = caption->geometry();
            QVERIFY2(text.width() >= caption->sizeHint().width(), qPrintable(caption->text()));
            QVERIFY2(text.height() >= caption->sizeHint().height(), qPrintable(caption->text()));
            QVERIFY2(!text.intersects(edit->geometry()), qPrintable(caption->text()));
            QVERIFY2(panel.contains(text), qPrintable(caption->text()));
            QVERIFY2(!edit->geometry().isEmpty(), qPrintable(caption->text()));
            for (const auto &other : fields)
                QVERIFY2(other.first == caption || !text.intersects(other.second->geometry()),
                         qPrintable(caption->text()));
        }
    }

    // A font that fits leaves the layout as it was drawn.
    void captionsKeepTheirDesignedPlaces()
    {
        // A small font fits the designed layout, so every geometry keeps its exact designed
        // rectangle.
        dialog().BottomAdvPanel->setFont(Appearance::tahoma(6));
        openDialog();
        QCOMPARE(dialog().UsernameStaticText->geometry(), QRect(21, 93, 52, 17));
        QCOMPARE(dialog().UsernameALEdit->geometry(), QRect(75, 91, 101, 19));
        QCOMPARE(dialog().ProxyALCheckBox->geometry(), QRect(14, 25, 114, 17));
    }

    // What the desktop shows in the title bar: the window's own title, with
    // nothing of the application's appended.
    void titlesAreShownAsSet_data()
    {
        // The expected text is what PlatformTitle reads back from the desktop, not windowTitle().
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("expected");
        QTest::addRow("main window") << "main"
                                     << "Belvox, Version 2.1.1.138";
        QTest::addRow("settings dialog") << "settings"
                                         << "Settings";
        // Untitled: the platform falls back on the application's name.
        QTest::addRow("wait window") << "wait"
                                     << "Belvox";
    }
    void titlesAreShownAsSet()
    {
        QFETCH(QString, window);
        QFETCH(QString, expected);
        QWidget *widget = nullptr;
        if (window == QStringLiteral("main")) {
            widget = &forms->main();
            widget->show();
            // The main window's title is polled after show(), so it may be set after the window
            // appears.
            QTRY_COMPARE(widget->windowTitle(), expected);
        } else if (window == QStringLiteral("settings")) {
            openDialog();
            widget = &dialog();
        } else {
            widget = &forms->wait();
            widget->show();
        }
        // PlatformTitle is read only after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        QCOMPARE(PlatformTitle(*widget), expected);
    }

    void messageBoxesShowTheirKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QMessageBox::Icon>("icon");
        // Each kind maps to a title and icon. ErrorWithoutIcon shares the "Error" title but shows
        // no icon.
        QTest::addRow("error") << int(MessageBox::Kind::Error) << "Error" << QMessageBox::Critical;
        QTest::addRow("information")
            << int(MessageBox::Kind::Information) << "Information" << QMessageBox::Information;
        QTest::addRow("confirmation")
            << int(MessageBox::Kind::Confirmation) << "Confirm" << QMessageBox::Question;
        QTest::addRow("search failure")
            << int(MessageBox::Kind::ErrorWithoutIcon) << "Error" << QMessageBox::NoIcon;
    }
    void messageBoxesShowTheirKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QMessageBox::Icon, icon);
        MessageBox::setResponder({}); // the real boxes
        QString shownTitle;
        // Warning is a value no row expects, so if no box is seen the icon compare fails.
        QMessageBox::Icon shownIcon = QMessageBox::Warning;
        // show() blocks in the box's modal loop. The zero timer fires inside it, records the
        // active modal box, and accepts it so show() returns. If no QMessageBox is active, nothing
        // is recorded and the title stays empty.
        QTimer::singleShot(0, &dialog(), [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shownTitle = PlatformTitle(*box);
                shownIcon = box->icon();
                box->accept();
            }
        });
        MessageBox::show(static_cast<MessageBox::Kind>(kind), QStringLiteral("Text"));
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownIcon, icon);
    }

    void wrongTypeWhileLoadingReachesTheErrorHandler()
    {
        // "on" is not an integer, so loading the switch must report a type error through the
        // message handler.
        writeFile(SettingsStore::location(SettingsKey), "[General]\nproxy=on\n");
        openDialog();
        // Polled, since the message is collected only once the dialog has been activated and has
        // loaded.
        QTRY_COMPARE(forms->messageTexts(), QStringList{"Invalid data type for 'proxy'"});
    }
};

int main(int argc, char *argv[])
{
    // The application object must exist before the test object creates any widget. qExec then runs
    // the private slots in declaration order, with init() and cleanup() around each one.
    BelvoxApplication application(argc, argv);
    TestSettingsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsdialog.moc"
