#pragma once
// JSON through nlohmann::json, and JSON files that follow the move-aside rule.
//
// Every JSON that comes from outside the program (files, requests, lines) is
// parsed here: nlohmann's parser and its values recurse once per level of
// nesting, so text nested deeper than kMaxJsonDepth is refused as malformed
// before it is parsed rather than allowed to overflow the stack.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quavel {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Levels of arrays and objects a JSON text may nest.
inline constexpr int kMaxJsonDepth = 512;

// Parses text; nullopt (with the parser's message in *error) when it is not
// JSON or nests deeper than kMaxJsonDepth.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);
// The same, keeping the members of objects in their written order.
std::optional<OrderedJson> parseOrderedJson(std::string_view text, std::string* error = nullptr);
// The same for loaders that report failure by exception: throws
// std::runtime_error with the parser's message.
Json parseJsonOrThrow(std::string_view text);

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
