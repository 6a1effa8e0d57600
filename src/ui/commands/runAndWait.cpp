/*
 * Opens the file through QDesktopServices, then runs one round of pending events before reporting
 * whether opening succeeded.
 */
#include "ui/commands/runAndWait.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

bool RunAndWait(const QString &FileName, const QString & /*Params*/, int /*ShowCmd*/)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
    QCoreApplication::processEvents();
    return opened;
}
