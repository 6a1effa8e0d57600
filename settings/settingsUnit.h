#pragma once

#include "settings/clientSetup.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The proxy settings dialog. Its controls are the live proxy configuration:
// every proxied request set-up reads them.
class T_settingsForm final : public QDialog
{
    Q_OBJECT

public:
    explicit T_settingsForm(QWidget *mainWindow = nullptr);
    ~T_settingsForm() override;

    QCheckBox *ProxyALCheckBox = nullptr;
    QLineEdit *ServerALEdit = nullptr;
    QLineEdit *UsernameALEdit = nullptr;
    QLineEdit *PortALEdit = nullptr;
    QLineEdit *PasswordALEdit = nullptr;

    // The proxy configuration in effect.
    ProxyFields proxyFields() const;

    // Loads the controls from the store.
    void FormActivate();
};

extern T_settingsForm *_settingsForm;
