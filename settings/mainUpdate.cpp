/*
 * Update hooks of the main form: an "EXPIRED" message withdraws permission to update.
 */
#include "app/mainUnit.h"

#include "platform/WebUpdate.h"

void T_mainForm::FormCreate() {}

void T_mainForm::WebUpdate1CustomValidate(const QString &Msg, const QString &, bool &Allow)
{
    if (Allow && Msg == QStringLiteral("EXPIRED"))
        Allow = false;
}
