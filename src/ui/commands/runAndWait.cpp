#include "ui/commands/runAndWait.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

void RunAndWait(const QString &FileName, const QString & /*Params*/, int /*ShowCmd*/)
{
    // The outcome is not reported: a missing file or a type without a
    // program simply opens nothing.
    QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
    QCoreApplication::processEvents();
}
