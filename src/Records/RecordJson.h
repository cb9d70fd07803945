#pragma once

// Strict readers for the JSON form of records: a value must have exactly the
// JSON type its field has (no number for a Boolean, no Boolean for a number),
// and a required key may be neither missing nor null.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quavel {

class RecordDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace RecordJson {

using Json = nlohmann::json;

// `obj` itself must be an object. Throws RecordDecodeError.
const Json& object(const Json& obj, const char* what);
// The value under a required key; missing or null throws RecordDecodeError.
const Json& required(const Json& obj, const char* key);
// The value under an optional key, or nullptr when it is missing or null.
const Json* optional(const Json& obj, const char* key);

double number(const Json& v, const char* key);
bool boolean(const Json& v, const char* key);
std::string string(const Json& v, const char* key);
const Json& array(const Json& v, const char* key);

// Shorthands: required key of the given type.
inline double numberAt(const Json& obj, const char* key) { return number(required(obj, key), key); }
inline bool booleanAt(const Json& obj, const char* key) { return boolean(required(obj, key), key); }
inline std::string stringAt(const Json& obj, const char* key) { return string(required(obj, key), key); }
inline const Json& arrayAt(const Json& obj, const char* key) { return array(required(obj, key), key); }

}  // namespace RecordJson
}  // namespace quavel
