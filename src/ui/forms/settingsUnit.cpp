/*
 * Builds the proxy settings dialog at fixed pixel positions, loads its controls from the settings
 * store on the first window activation after each show, and on Save writes or deletes the stored
 * values through the main form. buildLayout creates the controls and records each caption and edit
 * with their designed rectangles in m_fields, so fitCaptions can fit them again from those places
 * on every show. The checkbox click and FormActivate both go through enableEdits, so the four
 * edits are usable only while the switch is on. The global _settingsForm names the first dialog
 * constructed and is cleared only when that dialog is destroyed.
 */
#include "ui/forms/settingsUnit.h"

#include "rules/settings/settingsStore.h"
#include "ui/forms/appearance.h"
#include "ui/forms/mainUnit.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

// Set by the first constructed dialog only; later dialogs leave it alone, and a destructor clears
// it only while it still points at that dialog.
T_settingsForm *_settingsForm = nullptr;

namespace {

// Value names under SettingsKey, shared by FormActivate and SaveAdvToolButtonClick; changing one
// on only one side means a saved value is no longer read back.
const QString ProxyValue = QStringLiteral("proxy");
const QString ServerValue = QStringLiteral("server");
const QString PortValue = QStringLiteral("port");
const QString UsernameValue = QStringLiteral("username");
const QString PasswordValue = QStringLiteral("password");

// Designed place of the proxy checkbox, used both when it is created and when fitCaptions grows
// it, so each fitting starts from the designed place and not from an earlier grown size.
const QRect ProxyCheckBoxRect{14, 25, 114, 17};

QLabel *staticText(const QString &text, QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// Makes one proxy edit, frameless and without a completer, named for accessibility and set as its
// caption's buddy so the caption hands focus to it; it starts disabled until the proxy switch is
// turned on.
QLineEdit *proxyEdit(QWidget *parent, const QRect &geometry, const QString &name, QLabel *caption)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    edit->setFrame(false);
    edit->setEchoMode(QLineEdit::Normal); // the password is shown as typed
    edit->setCompleter(nullptr);
    edit->setAccessibleName(name);
    caption->setBuddy(edit);
    Appearance::creamBase(edit);
    edit->setEnabled(false);
    return edit;
}

} // namespace

T_settingsForm::T_settingsForm(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(358, 126);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPointSize(8);
    setFont(formFont);
    Appearance::fillBackground(this, Appearance::PanelColour);

    buildLayout();
    // Only the first instance becomes the global; a second dialog works but is not reachable
    // through _settingsForm.
    if (!_settingsForm)
        _settingsForm = this;
}

T_settingsForm::~T_settingsForm()
{
    if (_settingsForm == this)
        _settingsForm = nullptr;
}

void T_settingsForm::buildLayout()
{
    // The panel covers the whole dialog and carries the font that the captions and edits inherit
    // unless they set their own.
    BottomAdvPanel = new QWidget(this);
    BottomAdvPanel->setGeometry(0, 0, 358, 126);
    BottomAdvPanel->setFont(Appearance::tahoma(11));
    Appearance::fillBackground(BottomAdvPanel, Appearance::PanelColour);

    ProxyALCheckBox = new QCheckBox(QStringLiteral("Use HTTP proxy"), BottomAdvPanel);
    ProxyALCheckBox->setGeometry(ProxyCheckBoxRect);
    // Bold only: family and size follow the panel.
    QFont bold;
    bold.setBold(true);
    ProxyALCheckBox->setFont(bold);
    // clicked is emitted only for user clicks, not for setChecked, which is why FormActivate calls
    // enableEdits itself after setting the checkbox.
    connect(ProxyALCheckBox, &QCheckBox::clicked, this, [this] { ProxyALCheckBoxClick(); });

    // Designed rectangles in dialog pixels: server and port share the first row of edits, username
    // and password the second.
    const QRect serverText{21, 61, 36, 17}, serverEdit{70, 59, 166, 19};
    const QRect usernameText{21, 93, 52, 17}, usernameEdit{75, 91, 101, 19};
    const QRect portText{246, 62, 24, 17}, portEdit{274, 59, 41, 19};
    const QRect passwordText{192, 91, 50, 17}, passwordEdit{245, 91, 101, 19};

    ServerStaticText = staticText(QStringLiteral("Server"), BottomAdvPanel, serverText);
    UsernameStaticText = staticText(QStringLiteral("Username"), BottomAdvPanel, usernameText);
    PortStaticText = staticText(QStringLiteral("Port"), BottomAdvPanel, portText);
    PasswordStaticText = staticText(QStringLiteral("Password"), BottomAdvPanel, passwordText);

    ServerALEdit =
        proxyEdit(BottomAdvPanel, serverEdit, QStringLiteral("Proxy server"), ServerStaticText);
    UsernameALEdit = proxyEdit(BottomAdvPanel, usernameEdit, QStringLiteral("Proxy username"),
                               UsernameStaticText);
    PortALEdit = proxyEdit(BottomAdvPanel, portEdit, QStringLiteral("Proxy port"), PortStaticText);
    PasswordALEdit = proxyEdit(BottomAdvPanel, passwordEdit, QStringLiteral("Proxy password"),
                               PasswordStaticText);

    // Kept with the designed rectangles so that fitCaptions recomputes from them each time instead
    // of growing already grown geometry further.
    m_fields = {{ServerStaticText, serverText, ServerALEdit, serverEdit},
                {UsernameStaticText, usernameText, UsernameALEdit, usernameEdit},
                {PortStaticText, portText, PortALEdit, portEdit},
                {PasswordStaticText, passwordText, PasswordALEdit, passwordEdit}};

    fitCaptions();

    SaveAdvGlowButton = new QPushButton(QStringLiteral("Save"), BottomAdvPanel);
    SaveAdvGlowButton->setGeometry(253, 11, 93, 30);
    SaveAdvGlowButton->setFont(Appearance::tahoma(12));
    SaveAdvGlowButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SaveAdvGlowButton->setToolTip(QStringLiteral("Save settings"));
    // Not auto-default, so it does not become the dialog's default button when it gets focus.
    SaveAdvGlowButton->setAutoDefault(false);
    connect(SaveAdvGlowButton, &QPushButton::clicked, this, [this] { SaveAdvToolButtonClick(); });

    // Keyboard order: the switch, then the edits row by row, then Save.
    setTabOrder(ProxyALCheckBox, ServerALEdit);
    setTabOrder(ServerALEdit, UsernameALEdit);
    setTabOrder(UsernameALEdit, PortALEdit);
    setTabOrder(PortALEdit, PasswordALEdit);
    setTabOrder(PasswordALEdit, SaveAdvGlowButton);
}

void T_settingsForm::fitCaptions()
{
    // The designed sizes hold the captions in Tahoma; a wider substitute font
    // grows them to the right, and an edit's left side moves along so that
    // caption and edit never overlap. The edits keep their right edges.
    constexpr int CaptionGap = 2;
    // Keeps the designed top-left corner and never makes the caption smaller than designed, only
    // larger when its size hint asks for more.
    const auto grow = [](QWidget *caption, const QRect &designed) {
        const QSize wanted = caption->sizeHint();
        caption->setGeometry(designed.left(), designed.top(),
                             std::max(designed.width(), wanted.width()),
                             std::max(designed.height(), wanted.height()));
    };
    grow(ProxyALCheckBox, ProxyCheckBoxRect);
    for (const CaptionedEdit &field : m_fields) {
        grow(field.caption, field.captionRect);
        QRect edit = field.editRect;
        // Example: the server caption is designed at left 21, width 36; if its hint is 50 wide,
        // its right edge becomes 70, so the edit's left moves from 70 to 73 while its right edge
        // stays at 235, leaving it 163 wide instead of 166.
        edit.setLeft(std::max(edit.left(), field.caption->geometry().right() + 1 + CaptionGap));
        field.edit->setGeometry(edit);
    }
}

// Read straight from the controls, so callers get what is typed now, whether saved or not, and
// whether or not the edits are enabled.
ProxyFields T_settingsForm::proxyFields() const
{
    return {ProxyALCheckBox->isChecked(), ServerALEdit->text(), PortALEdit->text(),
            UsernameALEdit->text(), PasswordALEdit->text()};
}

void T_settingsForm::enableEdits(bool enabled)
{
    ServerALEdit->setEnabled(enabled);
    PortALEdit->setEnabled(enabled);
    UsernameALEdit->setEnabled(enabled);
    PasswordALEdit->setEnabled(enabled);
}

void T_settingsForm::ProxyALCheckBoxClick()
{
    enableEdits(ProxyALCheckBox->isChecked());
}

void T_settingsForm::FormActivate()
{
    // When the store cannot be opened, the controls keep their current texts and states.
    const auto store = SettingsStore::Reader::open(SettingsKey);
    if (!store)
        return;
    const std::optional<int> proxy = store->readInteger(ProxyValue);
    // Only a stored integer above zero counts as on; a missing, zero or negative value turns the
    // switch off without loading the texts.
    if (proxy && *proxy > 0) {
        ServerALEdit->setText(store->readString(ServerValue));
        PortALEdit->setText(store->readString(PortValue));
        UsernameALEdit->setText(store->readString(UsernameValue));
        PasswordALEdit->setText(store->readString(PasswordValue));
        ProxyALCheckBox->setChecked(true);
        enableEdits(true);
    } else {
        // Switched off: the typed texts stay, out of use.
        ProxyALCheckBox->setChecked(false);
        enableEdits(false);
    }
}

void T_settingsForm::SaveAdvToolButtonClick()
{
    // With no main form nothing is written, but the dialog still closes as accepted.
    if (T_mainForm *mainForm = _mainForm) {
        if (ProxyALCheckBox->isChecked()) {
            // Texts are stored exactly as typed; the port is checked only when used.
            mainForm->write_reg_integer(SettingsKey, ProxyValue, 1);
            mainForm->write_reg_string(SettingsKey, ServerValue, ServerALEdit->text());
            mainForm->write_reg_string(SettingsKey, PortValue, PortALEdit->text());
            mainForm->write_reg_string(SettingsKey, UsernameValue, UsernameALEdit->text());
            mainForm->write_reg_string(SettingsKey, PasswordValue, PasswordALEdit->text());
        } else {
            // Switching off removes all five values, so the next load finds no proxy value and
            // leaves the switch off.
            for (const QString &value :
                 {ProxyValue, ServerValue, PortValue, UsernameValue, PasswordValue})
                mainForm->delete_reg(SettingsKey, value);
        }
    }
    done(QDialog::Accepted);
}

bool T_settingsForm::event(QEvent *e)
{
    // Loaded once each time the dialog is shown, not again when the user
    // comes back from another program: what was typed meanwhile stays.
    if (e->type() == QEvent::WindowActivate && m_loadOnActivation) {
        // Cleared before loading, so later activations while the dialog stays open do not reload.
        m_loadOnActivation = false;
        FormActivate();
    }
    return QDialog::event(e);
}

void T_settingsForm::showEvent(QShowEvent *e)
{
    // Again here: the captions follow whatever font they have been given since.
    fitCaptions();
    // Arms the load for the next activation; the activation that follows the show performs it.
    m_loadOnActivation = true;
    QDialog::showEvent(e);
}
