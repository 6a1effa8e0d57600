#include "ui/forms/mainUnit.h"

#include "net/clientSetup.h"
#include "net/httpClient.h"
#include "rules/settings/downloadFolder.h"
#include "rules/settings/settingsStore.h"
#include "rules/settings/windowSettings.h"
#include "ui/forms/settingsUnit.h"
#include "ui/widgets/directoryEdit.h"
#include "ui/widgets/messageBox.h"

#include <QCoreApplication>
#include <QThread>

void T_mainForm::write_reg_string(const QString &key, const QString &value, const QString &data)
{
    SettingsStore::writeString(key, value, data);
}

void T_mainForm::write_reg_integer(const QString &key, const QString &value, int data)
{
    SettingsStore::writeInteger(key, value, data);
}

void T_mainForm::delete_reg(const QString &key, const QString &value)
{
    SettingsStore::deleteValue(key, value);
}

void T_mainForm::InitDownloadFolder()
{
    // Read before the field changes: the change handler writes.
    const QString folder = StoredDownloadFolder();
    SaveAdvDirectoryEdit->setText(folder);
}

void T_mainForm::SaveAdvDirectoryEditChange()
{
    if (!IsExistingFolder(SaveAdvDirectoryEdit->text()))
        SaveAdvDirectoryEdit->revert();

    const QString documents = DocumentsFolder();
    const QString folder = SaveAdvDirectoryEdit->text();
    // An empty field (nothing to go back to) is stored as "no folder chosen".
    if (folder == documents || folder.isEmpty())
        delete_reg(SettingsKey, QStringLiteral("path"));
    else
        write_reg_string(SettingsKey, QStringLiteral("path"), folder);

    // The dialog's fields are the proxy in effect, so they follow the store
    // even while the dialog is hidden; at start-up this is what loads them.
    if (_settingsForm)
        _settingsForm->FormActivate();
}

ProxyDecision T_mainForm::proxy_decision() const
{
    return DecideProxy(_settingsForm ? _settingsForm->proxyFields() : ProxyFields{});
}

std::optional<HttpProxy> T_mainForm::proxy_in_effect()
{
    const ProxyDecision decision = proxy_decision();
    if (decision.portInvalid)
        MessageBox::error(QStringLiteral("Please, check proxy port"), this);
    return decision.proxy;
}

void T_mainForm::set_proxy(HttpClient &idhttp1)
{
    if (const std::optional<HttpProxy> proxy = proxy_in_effect())
        idhttp1.setProxy(*proxy);
}

void T_mainForm::IdHTTPWork()
{
    // A request on the UI thread blocks it; letting pending events run keeps
    // the window painting and answering. A worker thread must not do this.
    if (QThread::currentThread() == thread())
        QCoreApplication::processEvents();
}
