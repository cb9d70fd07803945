/*
 * Reads and writes JSON, with failures reported as text. Each parse goes through parseLimited(),
 * which measures the nesting before the parser sees the text. loadJsonFile() tries to move a file
 * it cannot read or parse out of the way, so that a later save does not replace its content;
 * saveJsonFile() writes through AtomicFile.
 */
#include "Platform/Json.h"

#include "Platform/AtomicFile.h"

#include <algorithm>

namespace quavel {

namespace {

// The deepest nesting of arrays and objects, counted outside strings, stops
// at limit + 1. Text that is not JSON gives some number and fails in the parser.
int nesting(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so in "a\"[" the inner quote does not
            // end the string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // For [[1],[2]] depth runs 1, 2, 1, 2, 1, 0 and the result is 2.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

template <typename Value>
std::optional<Value> parseLimited(std::string_view text, std::string* error) {
    if (nesting(text, kMaxJsonDepth) > kMaxJsonDepth) {
        if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    try {
        return Value::parse(text);
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) { return parseLimited<Json>(text, error); }

std::optional<OrderedJson> parseOrderedJson(std::string_view text, std::string* error) {
    return parseLimited<OrderedJson>(text, error);
}

Json parseJsonOrThrow(std::string_view text) {
    std::string error;
    auto value = parseJson(text, &error);
    if (!value) throw std::runtime_error(error);
    return std::move(*value);
}

std::optional<Json> loadJsonFile(const std::string& path, std::string* error, std::string* movedTo) {
    if (movedTo) movedTo->clear();
    bool missing = false;
    std::string why;
    std::optional<Json> value;
    // Only a missing file returns early; one that exists but cannot be read goes on to be moved
    // aside, like one that does not parse.
    if (auto bytes = AtomicFile::read(path, &why, &missing))
        value = parseJson(*bytes, &why);
    else if (missing) {
        if (error) *error = why;
        return std::nullopt;
    }
    // Tests whether parsing worked, not what it gave: a file holding just null returns a JSON null
    // and stays where it is.
    if (value) return value;

    std::string moveError;
    const std::string target = AtomicFile::moveAside(path, &moveError);
    if (movedTo) *movedTo = target;
    if (error) *error = target.empty() ? why + "; " + moveError : why + "; moved to " + target;
    return std::nullopt;
}

bool saveJsonFile(const std::string& path, const Json& value, int indent, int mode, std::string* error) {
    std::string text;
    try {
        // Invalid UTF-8 in a string would throw; replace it rather than lose the file.
        text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    text += '\n';
    return AtomicFile::write(path, text, mode, error);
}

}  // namespace quavel
