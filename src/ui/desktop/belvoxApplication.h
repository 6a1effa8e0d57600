#pragma once

#include <QApplication>

// The application object, named "Belvox". An exception that escapes an event
// handler is shown to the user in an "Error" box and the application keeps
// running.
class BelvoxApplication final : public QApplication
{
public:
    BelvoxApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows the message of the exception being handled; used by notify() and by
// code that runs outside an event handler (start-up).
void ReportUnhandledError();
