/*
 * Shows error, information and confirmation messages as modal Qt dialogs, unless a responder set
 * with setResponder answers instead.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace MessageBox {

namespace {

// A function-local static, so it exists from the first call until exit.
Responder &responder()
{
    static Responder instance;
    return instance;
}

} // namespace

void setResponder(Responder r)
{
    responder() = std::move(r);
}

bool show(Kind kind, const QString &text, QWidget *parent)
{
    if (responder())
        return responder()(kind, text);

    switch (kind) {
    case Kind::Error:
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
        return true;
    case Kind::Information:
        QMessageBox::information(parent, QStringLiteral("Information"), text);
        return true;
    case Kind::Confirmation:
        // Cancel is the default button, and only Ok counts as confirmed.
        return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    }
    // Reached only for a kind outside the three cases.
    return false;
}

} // namespace MessageBox
