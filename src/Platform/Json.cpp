#include "Platform/Json.h"

#include "Platform/AtomicFile.h"

namespace quavel {

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<Json> loadJsonFile(const std::string& path, std::string* error, std::string* movedTo) {
    if (movedTo) movedTo->clear();
    bool missing = false;
    std::string why;
    std::optional<Json> value;
    if (auto bytes = AtomicFile::read(path, &why, &missing))
        value = parseJson(*bytes, &why);
    else if (missing) {
        if (error) *error = why;
        return std::nullopt;
    }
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
