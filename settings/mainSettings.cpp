/*
 * Main-form settings handlers: the default download folder, the reaction to a new folder, the
 * proxy applied to each HTTP client, and the event pumping done while a request runs on the UI
 * thread.
 */
#include "app/mainUnit.h"

#include "platform/DirectoryEdit.h"
#include "platform/HttpClient.h"
#include "platform/MessageBox.h"
#include "settings/clientSetup.h"
#include "settings/settingsUnit.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

void T_mainForm::write_reg_string(const QString &, const QString &, const QString &) {}
void T_mainForm::write_reg_integer(const QString &, const QString &, int) {}
void T_mainForm::delete_reg(const QString &, const QString &) {}

void T_mainForm::InitDownloadFolder()
{
    SaveAdvDirectoryEdit->setText(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void T_mainForm::SaveAdvDirectoryEditChange()
{
    if (_settingsForm)
        _settingsForm->FormActivate();
}

void T_mainForm::set_proxy(HttpClient &idhttp1)
{
    // With no settings dialog, the proxy is decided from empty fields.
    const ProxyDecision decision =
        DecideProxy(_settingsForm ? _settingsForm->proxyFields() : ProxyFields{});
    // The port warning is only shown; any proxy the decision holds is still applied.
    if (decision.portInvalid)
        MessageBox::error(QStringLiteral("Please, check proxy port"), this);
    if (decision.proxy)
        idhttp1.setProxy(*decision.proxy);
}

void T_mainForm::IdHTTPWork()
{
    // Clients on worker threads report work here too; only on the form's own thread may pending
    // events run.
    if (QThread::currentThread() == thread())
        QCoreApplication::processEvents();
}
