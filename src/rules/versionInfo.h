#pragma once

#include <QString>

// The executable's version block, compiled in from the build's project version.
namespace VersionInfo {
QString ProductName();
QString ProductVersion();
QString FileVersion();
} // namespace VersionInfo
