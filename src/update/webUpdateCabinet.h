#pragma once

#include <QString>

#include <vector>

// Unpacks every file of a cabinet archive into folder and returns their names.
// Entries must be plain file names (no folders) that do not exist in folder
// yet, and together at most maxTotalBytes long. Throws UpdateError otherwise
// or when the archive is damaged; files already written stay for the caller
// to discard with the folder.
std::vector<QString> unpackCabinet(const QString &cabinetPath, const QString &folder,
                                   qint64 maxTotalBytes);

// Whether an update file is a cabinet archive, going by its name.
bool isCabinetName(const QString &name);
