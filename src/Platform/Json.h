#pragma once
// JSON through nlohmann::json, and JSON files that follow the move-aside rule.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quavel {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses text; nullopt (with the parser's message in *error) when it is not JSON.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);

// Reads and decodes a JSON file. A missing file gives nullopt. A file that
// exists but cannot be read or decoded is first moved aside
// (AtomicFile::moveAside), then nullopt; *movedTo names where it went
// ("" when nothing was moved or the move failed, *error then says why).
std::optional<Json> loadJsonFile(const std::string& path, std::string* error = nullptr,
                                 std::string* movedTo = nullptr);

// Writes value atomically (AtomicFile::write), indented by `indent` spaces (-1: compact).
bool saveJsonFile(const std::string& path, const Json& value, int indent = 2, int mode = -1,
                  std::string* error = nullptr);

}  // namespace quavel
