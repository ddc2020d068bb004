#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <utility>

// Stored and synced enumerations are written as their case names ("rightCommand", "formal").
// An enumeration opts in by specialising RawValues with its table:
//
//   template <> struct lark::RawValues<Tone> {
//       static constexpr std::pair<Tone, std::string_view> table[] = {{Tone::formal, "formal"}, ...};
//   };
namespace lark {

template <typename Enum> struct RawValues;

template <typename Enum> QString rawValue(Enum value) {
    for (const auto& [candidate, name] : RawValues<Enum>::table)
        if (candidate == value) return QString::fromUtf8(name.data(), qsizetype(name.size()));
    return {};
}

template <typename Enum> std::optional<Enum> fromRawValue(const QString& text) {
    for (const auto& [candidate, name] : RawValues<Enum>::table)
        if (text == QLatin1String(name.data(), qsizetype(name.size()))) return candidate;
    return std::nullopt;
}

} // namespace lark
