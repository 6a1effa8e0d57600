#pragma once

#include "net/clientSetup.h"

#include <QDialog>
#include <QRect>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The proxy settings dialog. Its controls are the live proxy configuration:
// every proxied request set-up reads them, saved or not. They are loaded from
// the store when the dialog is shown and whenever the download folder changes.
class T_settingsForm final : public QDialog
{
    Q_OBJECT

public:
    explicit T_settingsForm(QWidget *mainWindow = nullptr);
    ~T_settingsForm() override;
    T_settingsForm(const T_settingsForm &) = delete;
    T_settingsForm &operator=(const T_settingsForm &) = delete;

    // Controls, named by role and kind.
    QWidget *BottomAdvPanel = nullptr;
    QCheckBox *ProxyALCheckBox = nullptr;
    QLabel *ServerStaticText = nullptr;
    QLabel *UsernameStaticText = nullptr;
    QLabel *PortStaticText = nullptr;
    QLabel *PasswordStaticText = nullptr;
    QLineEdit *ServerALEdit = nullptr;
    QLineEdit *UsernameALEdit = nullptr;
    QLineEdit *PortALEdit = nullptr;
    QLineEdit *PasswordALEdit = nullptr;
    QPushButton *SaveAdvGlowButton = nullptr;

    // The proxy configuration in effect.
    ProxyFields proxyFields() const;

    // Handlers.
    void ProxyALCheckBoxClick();
    // Loads the controls from the store; a missing store leaves them as they are.
    void FormActivate();
    void SaveAdvToolButtonClick();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    // Grows each caption to its text, moving its edit's left side out of the way.
    void fitCaptions();
    void enableEdits(bool enabled);

    // A caption and its edit with the places they were designed for.
    struct CaptionedEdit
    {
        QLabel *caption;
        QRect captionRect;
        QLineEdit *edit;
        QRect editRect;
    };
    std::vector<CaptionedEdit> m_fields;

    bool m_loadOnActivation = false;
};

extern T_settingsForm *_settingsForm;
