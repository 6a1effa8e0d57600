#pragma once

#include <QString>

// The user's documents folder, asked anew at every call: the desktop's
// documents folder when it exists, otherwise the home folder, so that the
// default download folder is always one that can be written to.
QString DocumentsFolder();

// Whether text names an existing folder by an absolute path (symbolic links
// followed).
bool IsExistingFolder(const QString &text);
