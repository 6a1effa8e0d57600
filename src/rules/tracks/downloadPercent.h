#pragma once

#include <cstdint>
#include <optional>

// The bar value for count bytes of an announced total: the percentage rounded
// to the nearest integer, halves to the even neighbour, not clamped (a body
// longer than announced shows more than 100). None when the announcement is
// 500 bytes or less, or the value would not fit an int.
std::optional<int> DownloadPercent(std::int64_t count, std::int64_t totalSize);
