#pragma once
// Reading the JSON of the information records and of the web services' answers.
//
// Strict readers (records, cache files): a required key that is missing, null
// or of another type throws InfoJsonError; an optional key may be missing or
// null, but another type throws too.
// Lenient readers (answers read field by field): a missing value or one of
// another type counts as absent.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace quavel::InfoJson {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict.
const Json& object(const Json& value, const char* what);  // throws unless value is an object
std::string string(const Json& object, const char* key);
std::optional<std::string> optString(const Json& object, const char* key);
bool boolean(const Json& object, const char* key);
int64_t integer(const Json& object, const char* key);
std::optional<int64_t> optInteger(const Json& object, const char* key);
std::vector<std::string> strings(const Json& object, const char* key);
const Json& array(const Json& object, const char* key);
const Json* optArray(const Json& object, const char* key);  // nullptr when missing or null
const Json* optObject(const Json& object, const char* key);

// Lenient.
std::optional<std::string> text(const Json& object, const char* key);
std::optional<int64_t> whole(const Json& object, const char* key);  // JSON integers only
const Json* member(const Json& object, const char* key, Json::value_t type);
// The objects of the array under key, skipping other elements; empty when absent.
std::vector<const Json*> objects(const Json& object, const char* key);

}  // namespace quavel::InfoJson
