#pragma once

#include <QString>
#include <QWidget>
#include <QWindow>

// The platform plugins of the Linux desktops (xcb, wayland) do not show a
// window's title as it is: they pass it through QPlatformWindow::formatWindowTitle,
// which appends the application's display name when one has been set. The
// offscreen plugin used by the tests skips that step, so the tests call the
// same exported function to see the title the desktop would show.
QString QtFormatWindowTitle(const QString &title, const QString &separator) __asm__(
    "_ZN15QPlatformWindow17formatWindowTitleERK7QStringS2_");

// The title a desktop shows for the window of widget, with xcb's separator.
inline QString PlatformTitle(const QWidget &widget)
{
    const QWindow *window = widget.windowHandle();
    return QtFormatWindowTitle(window ? window->title() : widget.windowTitle(),
                               QStringLiteral(" \u2014 "));
}
