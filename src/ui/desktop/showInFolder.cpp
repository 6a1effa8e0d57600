#include "ui/desktop/showInFolder.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace {

const QString Service = QStringLiteral("org.freedesktop.FileManager1");
const QString ObjectPath = QStringLiteral("/org/freedesktop/FileManager1");

void openFolderOf(const QString &filePath, const std::function<void()> &noProgram)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath())) &&
        noProgram)
        noProgram();
}

} // namespace

void ShowInFolder(const QString &filePath, QObject *context, const QDBusConnection &bus,
                  const std::function<void()> &noProgram)
{
    if (!bus.isConnected()) {
        openFolderOf(filePath, noProgram);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ObjectPath, Service, QStringLiteral("ShowItems"));
    // Fully encoded: a file manager reads spaces and other letters as the
    // URI syntax has them, percent-encoded as UTF-8.
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(filePath).toEncoded())}
         << QString();
    // Asynchronous: a file manager that is slow to start must not hold up the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [filePath, noProgram](QDBusPendingCallWatcher *answered) {
                         if (answered->isError())
                             openFolderOf(filePath, noProgram);
                         answered->deleteLater();
                     });
}
