#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

// The key under which every setting of the application is kept.
inline const QString SettingsKey = QStringLiteral("\\SOFTWARE\\Belvox\\");

// A stored value that cannot be read or written; the message names the value.
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The current user's settings: one set of named values per key. On Windows a
// key is a registry key under HKEY_CURRENT_USER; elsewhere it is an INI file
// named after the key's last part, with the values at top level, e.g.
// "$XDG_CONFIG_HOME/Belvox/Belvox.conf" for SettingsKey.
//
// Nothing is held between calls: every operation opens the key, does its one
// thing and lets it go, so a value changed by another program is seen at the
// next read. The file holds a proxy password, so it is private to its owner
// (mode 0600), and it is always replaced whole, never rewritten in place.
namespace SettingsStore {

// The file (or registry path) behind key.
QString location(const QString &key);

// Create the key when it is missing and set one value. A key that can be
// neither opened nor created is skipped silently; a write that the system
// refuses throws SettingsError "Failed to set data for '<value>'".
void writeString(const QString &key, const QString &value, const QString &data);
void writeInteger(const QString &key, const QString &value, int data);

// Removes one value, never the key. A missing key or value is no error, and
// a missing key is not created.
void deleteValue(const QString &key, const QString &value);

// A key opened for reading; it is released when the reader goes.
class Reader
{
public:
    // Empty when the key does not exist or cannot be read. Never creates it.
    static std::optional<Reader> open(const QString &key);

    Reader(Reader &&) noexcept;
    Reader &operator=(Reader &&) noexcept;
    ~Reader();

    // Empty text for a missing value; throws SettingsError
    // "Invalid data type for '<value>'" for a value that is not text.
    QString readString(const QString &value) const;
    // Empty for a missing value; throws SettingsError "Invalid data type for
    // '<value>'" when it is not an integer, "Failed to get data for '<value>'"
    // when it does not fit in 32 bits.
    std::optional<int> readInteger(const QString &value) const;

private:
    explicit Reader(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace SettingsStore
