#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

// Asks the desktop's file manager (org.freedesktop.FileManager1 on bus) to
// open the folder of filePath with that file selected. Where no file manager
// answers, the folder is opened with its associated program instead. Returns
// at once; the answer is awaited on context's thread, and dropped with context.
// noProgram is called, on that thread, when nothing could show the folder.
void ShowInFolder(const QString &filePath, QObject *context,
                  const QDBusConnection &bus = QDBusConnection::sessionBus(),
                  const std::function<void()> &noProgram = {});
