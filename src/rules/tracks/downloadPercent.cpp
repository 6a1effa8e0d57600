#include "rules/tracks/downloadPercent.h"

#include <cmath>
#include <limits>

namespace {
// Announcements this small are what servers send for bodies of unknown length.
constexpr std::int64_t SmallestSizeWithProgress = 501;
} // namespace

std::optional<int> DownloadPercent(std::int64_t count, std::int64_t totalSize)
{
    if (totalSize < SmallestSizeWithProgress)
        return std::nullopt;
    // nearbyint follows the default rounding mode, which ties to even.
    const double percent =
        std::nearbyint(static_cast<double>(count) / static_cast<double>(totalSize) * 100.0);
    if (!(percent >= std::numeric_limits<int>::min() && percent <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(percent);
}
