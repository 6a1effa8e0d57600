/*
 * Reads the proxy fields and download folder from the settings store under SettingsKey; each call
 * opens its own reader.
 */
#include "rules/settings/windowSettings.h"

#include "rules/settings/downloadFolder.h"
#include "rules/settings/settingsStore.h"

ProxyFields StoredProxyFields()
{
    ProxyFields fields;
    const auto store = SettingsStore::Reader::open(SettingsKey);
    // No store, or a missing or non-positive proxy value, yields the default-constructed fields.
    if (!store)
        return fields;
    const std::optional<int> proxy = store->readInteger(QStringLiteral("proxy"));
    if (!proxy || *proxy <= 0)
        return fields;
    fields.enabled = true;
    fields.server = store->readString(QStringLiteral("server"));
    fields.port = store->readString(QStringLiteral("port"));
    fields.username = store->readString(QStringLiteral("username"));
    fields.password = store->readString(QStringLiteral("password"));
    return fields;
}

QString StoredDownloadFolder()
{
    if (const auto store = SettingsStore::Reader::open(SettingsKey)) {
        const QString stored = store->readString(QStringLiteral("path"));
        // A missing store or a stored path that is not an existing folder both end at the
        // documents folder.
        if (IsExistingFolder(stored))
            return stored;
    }
    return DocumentsFolder();
}
