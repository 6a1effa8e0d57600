#pragma once

#include <QWidget>

class QLabel;

// The small borderless "Please Wait ..." window shown above the main window
// while a search runs or downloads are being stopped. It takes no input focus
// and leaves the main window usable.
class T_waitForm final : public QWidget
{
    Q_OBJECT

public:
    explicit T_waitForm(QWidget *mainWindow = nullptr);
    ~T_waitForm() override;

    QLabel *WaitStaticText = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    QWidget *m_mainWindow;
};

extern T_waitForm *_waitForm;
