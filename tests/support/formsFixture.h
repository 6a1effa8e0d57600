#pragma once

#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/messageBox.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// The three windows of a run, created in start-up order, with every message
// box answered (OK, or the configured answer for confirmations) and recorded.
class FormsFixture
{
public:
    FormsFixture();
    ~FormsFixture();
    FormsFixture(const FormsFixture &) = delete;
    FormsFixture &operator=(const FormsFixture &) = delete;

    T_mainForm &main() { return *m_main; }
    T_settingsForm &settings() { return *m_settings; }
    T_waitForm &wait() { return *m_wait; }

    // Every message shown so far, with its kind.
    QList<QPair<MessageBox::Kind, QString>> messages;
    bool confirmAnswer = true;

    QStringList messageTexts() const;

private:
    std::unique_ptr<T_mainForm> m_main;
    std::unique_ptr<T_settingsForm> m_settings;
    std::unique_ptr<T_waitForm> m_wait;
};
