/*
 * Returns the product name and version from build-configured macros; the file version repeats the
 * product version.
 */
#include "rules/versionInfo.h"

#include "versionConfig.h"

namespace VersionInfo {
QString ProductName()
{
    return QStringLiteral(BELVOX_PRODUCT_NAME);
}
QString ProductVersion()
{
    return QStringLiteral(BELVOX_VERSION);
}
QString FileVersion()
{
    return QStringLiteral(BELVOX_VERSION);
}
} // namespace VersionInfo
