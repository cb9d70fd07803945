#pragma once

// String-valued enumerations: each case has one raw text, cases have a fixed
// order, and the JSON form is the raw text. A type opts in by specialising
// RawValues<E> with a constexpr array `cases` of {case, raw text} pairs in order.
//
//   rawValue(DSDOutputMode::dop) == "dop"
//   fromRawValue<DSDOutputMode>("DoP") == std::nullopt   (exact match only)

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/RecordJson.h"

namespace quavel {

template <class E>
struct RawValues;  // specialise: static constexpr std::array<std::pair<E, std::string_view>, N> cases

template <class E>
concept RawValueEnum = requires { RawValues<E>::cases; };

template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawValues<E>::cases)
        if (c == value) return raw;
    return {};
}

template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : RawValues<E>::cases)
        if (text == raw) return c;
    return std::nullopt;
}

// Every case, in declaration order.
template <RawValueEnum E>
std::vector<E> allCases() {
    std::vector<E> out;
    for (const auto& entry : RawValues<E>::cases) out.push_back(entry.first);
    return out;
}

template <RawValueEnum E>
void to_json(nlohmann::json& j, E value) {
    j = std::string(rawValue(value));
}

// Throws RecordDecodeError for a non-string or an unknown raw value.
template <RawValueEnum E>
void from_json(const nlohmann::json& j, E& value) {
    std::string raw = RecordJson::string(j, "raw value");
    auto parsed = fromRawValue<E>(raw);
    if (!parsed) throw RecordDecodeError("unknown value \"" + raw + "\"");
    value = *parsed;
}

}  // namespace quavel
