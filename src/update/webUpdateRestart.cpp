#include "update/webUpdateRestart.h"

#include <QCoreApplication>
#include <QProcess>

namespace {
bool relaunched = false;
} // namespace

bool RelaunchRequested()
{
    return relaunched;
}

void RelaunchApplication()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {},
                                 QCoreApplication::applicationDirPath()))
        return;
    relaunched = true;
    // Queued: during start-up the event loop has not begun yet, and a direct
    // quit() would be lost.
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}
