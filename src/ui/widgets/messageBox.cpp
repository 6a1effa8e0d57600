/*
 * Routes every message through show: an installed responder answers instead of a box, otherwise a
 * modal QMessageBox with a title, icon and buttons chosen by kind is run.
 */
#include "ui/widgets/messageBox.h"

#include <QMessageBox>

namespace MessageBox {

namespace {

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

QMessageBox::Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return QMessageBox::Critical;
    case Kind::Information:
        return QMessageBox::Information;
    case Kind::Confirmation:
        return QMessageBox::Question;
    case Kind::ErrorWithoutIcon:
        return QMessageBox::NoIcon;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::NoIcon;
}

bool show(Kind kind, const QString &text, QWidget *parent)
{
    // With a responder installed, no box is built and parent is not used.
    if (responder())
        return responder()(kind, text);

    QString title;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case Kind::Error:
    case Kind::ErrorWithoutIcon:
        title = QStringLiteral("Error");
        break;
    case Kind::Information:
        title = QStringLiteral("Information");
        break;
    case Kind::Confirmation:
        title = QStringLiteral("Confirm");
        buttons |= QMessageBox::Cancel;
        break;
    }
    QMessageBox box(iconOf(kind), title, text, buttons, parent);
    // A confirmation defaults to Cancel so that Enter does not confirm; any result other than OK,
    // closing the box included, returns false.
    box.setDefaultButton(kind == Kind::Confirmation ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace MessageBox
