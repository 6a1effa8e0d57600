#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QShortcut;

// The small borderless "Please Wait ..." window shown above the main window
// while a search runs or downloads are being stopped. It takes no input focus
// and leaves the main window usable. During a search it offers a small
// "Cancel" link (and Esc) that ends the search early.
class T_waitForm final : public QWidget
{
    Q_OBJECT

public:
    explicit T_waitForm(QWidget *mainWindow = nullptr);
    ~T_waitForm() override;

    QLabel *WaitStaticText = nullptr;
    QPushButton *CancelLink = nullptr;

    // Whether the Cancel link shows and Esc here asks for cancelRequested.
    void setCancellable(bool cancellable);

Q_SIGNALS:
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    QWidget *m_mainWindow;
    QShortcut *m_escape = nullptr;
};

extern T_waitForm *_waitForm;
