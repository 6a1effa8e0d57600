#pragma once

#include <cstdint>

// The two constants that scramble the version token. The update endpoint
// applies the same ones to read the token back, so they change together.
namespace UpdateTokenKey {

constexpr unsigned A = 0x35;
constexpr unsigned B = 0xA7;

// Key byte for the character at 1-based position p.
constexpr std::uint8_t keyByte(std::int64_t position)
{
    return static_cast<std::uint8_t>((A * static_cast<std::uint64_t>(position) + B) % 256);
}

} // namespace UpdateTokenKey
