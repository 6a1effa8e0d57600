#pragma once

#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

// A version of four numeric parts, major.minor.release.build. Fewer parts
// stand for trailing zeros ("2.1" is 2.1.0.0); anything else is no version.
class UpdateVersion
{
public:
    static std::optional<UpdateVersion> parse(const QString &text);

    auto operator<=>(const UpdateVersion &) const = default;
    QString toString() const;

private:
    std::array<std::uint32_t, 4> m_parts{};
};
