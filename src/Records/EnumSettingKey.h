#pragma once
// Settings keys of enumerations with raw values: stored as the raw text; an
// unknown text reads as the key's default.

#include <optional>
#include <string>

#include "Platform/SettingKey.h"
#include "Records/RawEnum.h"

namespace quavel {

template <RawValueEnum E>
struct SettingCodec<E> {
    static std::optional<E> read(const Settings& s, const std::string& name) {
        const auto raw = s.string(name);
        return raw ? fromRawValue<E>(*raw) : std::nullopt;
    }
    static Json encode(E v) { return std::string(rawValue(v)); }
};

}  // namespace quavel
