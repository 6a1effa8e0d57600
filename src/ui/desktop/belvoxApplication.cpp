#include "ui/desktop/belvoxApplication.h"

#include "ui/widgets/messageBox.h"

#include <exception>

BelvoxApplication::BelvoxApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Belvox"));
    setDesktopFileName(QStringLiteral("belvox"));
    // No display name on purpose: the desktop platforms append it to every
    // window title ("Belvox, Version ... — Belvox"), and each window's title
    // is meant to be shown exactly as the window sets it.
}

bool BelvoxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledError();
        return false;
    }
}

void ReportUnhandledError()
{
    QString text;
    try {
        throw;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    MessageBox::error(text);
}
