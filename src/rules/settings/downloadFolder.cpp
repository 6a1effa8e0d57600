/*
 * Picks the default download folder and checks whether a path names an existing folder.
 */
#include "rules/settings/downloadFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsExistingFolder(documents))
        return QDir::toNativeSeparators(documents);
    return QDir::toNativeSeparators(QDir::homePath());
}

bool IsExistingFolder(const QString &text)
{
    // A relative path is refused even when it exists from the working directory.
    return !text.isEmpty() && QDir::isAbsolutePath(text) && QFileInfo(text).isDir();
}
