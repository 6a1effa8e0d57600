#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// A Microsoft cabinet archive holding the given files uncompressed, in one
// folder, as update packages carry them.
QByteArray cabinetArchive(const std::vector<std::pair<QString, QByteArray>> &files);
