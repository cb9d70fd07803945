/*
 * Checks the JSON type of a value before converting it and throws RecordDecodeError, naming the
 * key and the expected type, on a mismatch. object, required, optional and array hand back
 * references or a pointer into the caller's document, which must outlive them.
 */
#include "Records/RecordJson.h"

namespace quavel::RecordJson {

namespace {
[[noreturn]] void fail(const char* key, const char* expected) {
    throw RecordDecodeError(std::string("\"") + key + "\": expected " + expected);
}
}  // namespace

const Json& object(const Json& obj, const char* what) {
    if (!obj.is_object()) fail(what, "an object");
    return obj;
}

const Json& required(const Json& obj, const char* key) {
    // find returns end() on a value that is not an object, so that case is reported as a missing
    // value too.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) fail(key, "a value");
    return *it;
}

const Json* optional(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

double number(const Json& v, const char* key) {
    // Integers pass as well as floats: 3 reads as 3.0.
    if (!v.is_number()) fail(key, "a number");
    return v.get<double>();
}

bool boolean(const Json& v, const char* key) {
    if (!v.is_boolean()) fail(key, "a Boolean");
    return v.get<bool>();
}

std::string string(const Json& v, const char* key) {
    if (!v.is_string()) fail(key, "a string");
    return v.get<std::string>();
}

const Json& array(const Json& v, const char* key) {
    if (!v.is_array()) fail(key, "an array");
    return v;
}

}  // namespace quavel::RecordJson
