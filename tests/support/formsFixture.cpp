/*
 * Records every message box and answers it, then builds the main, settings and wait forms, giving
 * the settings and wait forms the main form. The destructor tears the forms down in reverse order
 * and removes the responder last.
 */
#include "tests/support/formsFixture.h"

FormsFixture::FormsFixture()
{
    // The responder reads confirmAnswer at each confirmation, so a test may change the answer
    // between two calls.
    MessageBox::setResponder([this](MessageBox::Kind kind, const QString &text) {
        messages.append({kind, text});
        return kind == MessageBox::Kind::Confirmation ? confirmAnswer : true;
    });
    m_main = std::make_unique<T_mainForm>();
    m_settings = std::make_unique<T_settingsForm>(m_main.get());
    m_wait = std::make_unique<T_waitForm>(m_main.get());
}

FormsFixture::~FormsFixture()
{
    // The responder is cleared only after the forms are gone, so messages shown while they are
    // destroyed are still recorded, and the lambda, which captures this, never outlives the
    // fixture.
    m_wait.reset();
    m_settings.reset();
    m_main.reset();
    MessageBox::setResponder({});
}

QStringList FormsFixture::messageTexts() const
{
    QStringList texts;
    for (const auto &message : messages)
        texts << message.second;
    return texts;
}
