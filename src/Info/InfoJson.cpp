/*
 * Reads typed values out of parsed JSON in two manners that share find(), where null and missing
 * are the same. The strict readers go through need() or check the type themselves and end in
 * fail(), which throws Error; the lenient ones answer with nullopt, nullptr or an empty list.
 * References and pointers handed out lead into the caller's JSON, which must outlive them and stay
 * unchanged.
 */
#include "Info/InfoJson.h"

namespace quavel::InfoJson {
namespace {

const Json* find(const Json& object, const char* key) {
    // Looking up a key in something that is not an object finds nothing, so the strict readers
    // then report the key as missing.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The message starts with the key, as in "title: not a string", and can reach the user through
// failuresAsResult().
[[noreturn]] void fail(const char* key, const char* why) { throw Error(std::string(key) + ": " + why); }

const Json& need(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) fail(key, "missing");
    return *value;
}

// True for signed and unsigned integers alike; 3.0 is a floating-point number in JSON terms and is
// refused.
bool isInteger(const Json& value) { return value.is_number_integer(); }

}  // namespace

const Json& object(const Json& value, const char* what) {
    if (!value.is_object()) fail(what, "not an object");
    return value;
}

std::string string(const Json& object, const char* key) {
    const Json& value = need(object, key);
    if (!value.is_string()) fail(key, "not a string");
    return value.get<std::string>();
}

std::optional<std::string> optString(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, "not a string");
    return value->get<std::string>();
}

bool boolean(const Json& object, const char* key) {
    const Json& value = need(object, key);
    if (!value.is_boolean()) fail(key, "not a Boolean");
    return value.get<bool>();
}

int64_t integer(const Json& object, const char* key) {
    const Json& value = need(object, key);
    if (!isInteger(value)) fail(key, "not an integer");
    // The parser stores non-negative numbers as unsigned, so a value above INT64_MAX is possible
    // and would turn negative in the conversion below.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) fail(key, "out of range");
    return value.get<int64_t>();
}

std::optional<int64_t> optInteger(const Json& object, const char* key) {
    // Only absence is settled here; a value that is present goes through integer(), which throws
    // on a wrong type or range.
    if (!find(object, key)) return std::nullopt;
    return integer(object, key);
}

std::vector<std::string> strings(const Json& object, const char* key) {
    std::vector<std::string> out;
    // One element of another type, null included, fails the whole list, whereas objects() skips
    // such elements.
    for (const Json& item : array(object, key)) {
        if (!item.is_string()) fail(key, "holds a value that is not a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

const Json& array(const Json& object, const char* key) {
    const Json& value = need(object, key);
    if (!value.is_array()) fail(key, "not an array");
    return value;
}

const Json* optArray(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (value && !value->is_array()) fail(key, "not an array");
    return value;
}

const Json* optObject(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (value && !value->is_object()) fail(key, "not an object");
    return value;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<int64_t> whole(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value || !isInteger(*value)) return std::nullopt;
    // Clamped where integer() throws, so a huge count or score still ranks as huge.
    if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
    return value->get<int64_t>();
}

// The type must be exactly the one asked for. Signed and unsigned integers are distinct types
// here, so numbers are better read with whole().
const Json* member(const Json& object, const char* key, Json::value_t type) {
    const Json* value = find(object, key);
    return value && value->type() == type ? value : nullptr;
}

std::vector<const Json*> objects(const Json& object, const char* key) {
    std::vector<const Json*> out;
    if (const Json* list = member(object, key, Json::value_t::array))
        for (const Json& item : *list)
            if (item.is_object()) out.push_back(&item);
    return out;
}

}  // namespace quavel::InfoJson
