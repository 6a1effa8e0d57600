#include "rules/settings/settingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <limits>

namespace SettingsStore {

namespace {

SettingsError valueError(const char *what, const QString &value)
{
    return SettingsError(
        QStringLiteral("%1 '%2'").arg(QLatin1String(what), value).toUtf8().toStdString());
}

#ifdef Q_OS_WIN

QSettings::Format storeFormat()
{
    return QSettings::NativeFormat;
}

bool prepareForWriting(const QString &)
{
    return true; // QSettings creates the registry key itself
}

void afterWriting(const QString &) {}

bool keyExists(const QString &location)
{
    const QSettings settings(location, QSettings::NativeFormat);
    return !settings.allKeys().isEmpty();
}

#else

QSettings::Format storeFormat()
{
    return QSettings::IniFormat;
}

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions GroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Makes sure the file exists, is private to its owner and can be written.
// False when it can be neither opened nor created.
bool prepareForWriting(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(folder).isDir())
            return false;
    }

    QFile file(path);
    // A new file is private from the very first moment. QSettings would
    // create it with the default mode and only then could it be narrowed.
    if (!info.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
        return true;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadWrite))
        return false;
    // QSaveFile hands the mode of the file it replaces to the new one, so a
    // file that is private now stays private across rewrites.
    if (file.permissions() & GroupOrOther)
        file.setPermissions(OwnerOnly);
    return true;
}

// QSettings keeps each file it has parsed in a process-wide cache, trusted as
// long as the file's size and modification time (in milliseconds) match what
// it saw at its last read or write. Another program rewriting the file to the
// same size within one timestamp tick of our write would go unseen. Setting
// the time of our write a second back makes that record stale at once: the
// next access parses the file again and remembers a time that no later write
// can produce.
void afterWriting(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QDateTime written = file.fileTime(QFileDevice::FileModificationTime);
    if (written.isValid())
        file.setFileTime(written.addSecs(-1), QFileDevice::FileModificationTime);
}

bool keyExists(const QString &location)
{
    return QFileInfo(location).isFile();
}

#endif

void writeValue(const QString &key, const QString &value, const QVariant &data)
{
    const QString path = location(key);
    if (!prepareForWriting(path))
        return;
    {
        QSettings settings(path, storeFormat());
        settings.setValue(value, data);
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            throw valueError("Failed to set data for", value);
    }
    afterWriting(path);
}

} // namespace

QString location(const QString &key)
{
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\") + parts.join(u'\\');
#else
    const QString name = parts.isEmpty() ? QStringLiteral("Belvox") : parts.last();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name +
           u'/' + name + QStringLiteral(".conf");
#endif
}

void writeString(const QString &key, const QString &value, const QString &data)
{
    writeValue(key, value, data);
}

void writeInteger(const QString &key, const QString &value, int data)
{
    writeValue(key, value, data);
}

void deleteValue(const QString &key, const QString &value)
{
    const QString path = location(key);
    if (!keyExists(path))
        return;
    {
        QSettings settings(path, storeFormat());
        if (settings.status() == QSettings::AccessError || !settings.contains(value))
            return;
        settings.remove(value);
        settings.sync();
    }
    afterWriting(path);
}

Reader::Reader(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}
Reader::Reader(Reader &&) noexcept = default;
Reader &Reader::operator=(Reader &&) noexcept = default;
Reader::~Reader() = default;

std::optional<Reader> Reader::open(const QString &key)
{
    const QString path = location(key);
    if (!keyExists(path))
        return std::nullopt;
    auto settings = std::make_unique<QSettings>(path, storeFormat());
    if (settings->status() == QSettings::AccessError)
        return std::nullopt;
    return Reader(std::move(settings));
}

QString Reader::readString(const QString &value) const
{
    const QVariant data = m_settings->value(value);
    if (!data.isValid())
        return {};
    if (data.typeId() != QMetaType::QString)
        throw valueError("Invalid data type for", value);
    return data.toString();
}

std::optional<int> Reader::readInteger(const QString &value) const
{
    const QVariant data = m_settings->value(value);
    if (!data.isValid())
        return std::nullopt;

    qlonglong number = 0;
    switch (data.typeId()) {
    case QMetaType::Int:
        return data.toInt();
    case QMetaType::UInt:
        return static_cast<int>(data.toUInt()); // a 32-bit value, read bit for bit
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        throw valueError("Failed to get data for", value);
    case QMetaType::QString: {
        // A text file holds every value as text: an integer is one written
        // in decimal digits.
        bool ok = false;
        number = data.toString().toLongLong(&ok);
        if (!ok)
            throw valueError("Invalid data type for", value);
        break;
    }
    default:
        throw valueError("Invalid data type for", value);
    }
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw valueError("Failed to get data for", value);
    return static_cast<int>(number);
}

} // namespace SettingsStore
