// The dispatcher's entry points and the argument readers of APIRoutes.

#include "API/APIRoutes.h"

#include <cmath>

#include "API/APIDispatcher.h"
#include "Platform/DecimalInteger.h"
#include "Platform/Text.h"

namespace quavel::APIRoutes {

void dispatch(std::string method, std::string path, Query query, Json body, Done done) {
    APIDispatcher::standard().dispatch(std::move(method), std::move(path), std::move(query), std::move(body),
                                       std::move(done));
}

Result route(const std::string& method, const std::string& path, const Query& query, const Json& body) {
    return APIDispatcher::standard().route(method, path, query, body);
}

const Json& member(const Json& object, const std::string& key) {
    // One shared null stands for every absent member, so the reference stays valid and the readers
    // turn it into nullopt. The reference to a member that exists lives only as long as the object
    // it came from.
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::optional<int64_t> readInt(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
            return value.get<int64_t>();
        case Json::value_t::number_unsigned: {
            const uint64_t u = value.get<uint64_t>();
            // The JSON parser stores non-negative integers as unsigned, so ordinary ids come this
            // way. A value above the signed maximum is refused, as the cast would turn it
            // negative.
            if (u > uint64_t(INT64_MAX)) return std::nullopt;
            return int64_t(u);
        }
        case Json::value_t::number_float: {
            // The fraction is dropped towards zero: 7.9 gives 7 and -7.9 gives -7.
            const double d = std::trunc(value.get<double>());
            // 2^63 itself is out of range; every double below it converts exactly.
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
            return int64_t(d);
        }
        case Json::value_t::string:
            return parseDecimalInteger(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

// Numbers and texts differ on unknown values: the number 2 gives nullopt, so the caller's default
// applies, while the text "2" gives false.
std::optional<bool> readBool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) {
        const double d = value.get<double>();
        if (d == 1) return true;
        if (d == 0) return false;
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    // The accented word can arrive as a plain i followed by a combining accent. Composing it first
    // makes the byte comparison below match.
    const std::string text = Text::nfc(Text::lower(value.get_ref<const std::string&>()));
    for (const char* word : {"true", "1", "si", "s\u00ed", "on", "yes"})
        if (text == word) return true;
    return false;
}

}  // namespace quavel::APIRoutes
