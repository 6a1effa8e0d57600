#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every modal message of the application goes through here, so that tests can
// answer the boxes instead of a user.
namespace MessageBox {

enum class Kind
{
    Error,
    Information,
    Confirmation,
    // Captioned "Error" like an error, but plain: the search worker's failure report.
    ErrorWithoutIcon
};

// The icon a box of this kind shows.
QMessageBox::Icon iconOf(Kind kind);

// Returns true for OK, false for Cancel (only a confirmation has Cancel).
bool show(Kind kind, const QString &text, QWidget *parent = nullptr);

inline void error(const QString &text, QWidget *parent = nullptr)
{
    show(Kind::Error, text, parent);
}
inline void information(const QString &text, QWidget *parent = nullptr)
{
    show(Kind::Information, text, parent);
}
inline void errorWithoutIcon(const QString &text, QWidget *parent = nullptr)
{
    show(Kind::ErrorWithoutIcon, text, parent);
}
inline bool confirm(const QString &text, QWidget *parent = nullptr)
{
    return show(Kind::Confirmation, text, parent);
}

// Replaces the real boxes: called with the kind and text of every message, its
// result is the answer. An empty function restores the real boxes.
using Responder = std::function<bool(Kind kind, const QString &text)>;
void setResponder(Responder responder);

} // namespace MessageBox
