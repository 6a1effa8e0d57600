/*
 * Builds the proxy settings dialog and publishes the first one created through _settingsForm,
 * clearing that pointer when the dialog goes away; proxyFields reads the controls as they stand.
 */
#include "settings/settingsUnit.h"

#include <QCheckBox>
#include <QLineEdit>

T_settingsForm *_settingsForm = nullptr;

T_settingsForm::T_settingsForm(QWidget *mainWindow) : QDialog(mainWindow)
{
    setWindowTitle(QStringLiteral("Settings"));
    ProxyALCheckBox = new QCheckBox(QStringLiteral("Use HTTP proxy"), this);
    ServerALEdit = new QLineEdit(this);
    UsernameALEdit = new QLineEdit(this);
    PortALEdit = new QLineEdit(this);
    PasswordALEdit = new QLineEdit(this);
    // A dialog created later leaves the published one in place.
    if (!_settingsForm)
        _settingsForm = this;
}

T_settingsForm::~T_settingsForm()
{
    if (_settingsForm == this)
        _settingsForm = nullptr;
}

ProxyFields T_settingsForm::proxyFields() const
{
    return {ProxyALCheckBox->isChecked(), ServerALEdit->text(), PortALEdit->text(),
            UsernameALEdit->text(), PasswordALEdit->text()};
}

void T_settingsForm::FormActivate() {}
