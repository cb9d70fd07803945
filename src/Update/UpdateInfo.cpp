/*
 * Decodes the text of the feed into an UpdateInfo, or refuses it as a whole. Small helpers fetch
 * one field each and throw a FeedError at the first problem; parseUpdateFeed() catches it and
 * turns it into nullopt with a reason. A half-filled record therefore does not reach the caller.
 */
#include "Update/UpdateInfo.h"

#include "Platform/Json.h"

namespace quavel {

// Version 2.1.0 with build 210 gives "2.1.0#210", so a change in either one makes a skipped build
// count as new.
std::string UpdateInfo::skipValue() const { return version + "#" + std::to_string(build); }

namespace {

struct FeedError {
    std::string what;
};

// Treats a null value like a missing key. The pointer leads into doc and is valid only while doc
// lives and is unchanged.
const Json* field(const Json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string requiredString(const Json& doc, const char* key) {
    const Json* v = field(doc, key);
    if (!v) throw FeedError{std::string("missing ") + key};
    if (!v->is_string()) throw FeedError{std::string(key) + " is not a string"};
    return v->get<std::string>();
}

int64_t requiredInteger(const Json& doc, const char* key) {
    const Json* v = field(doc, key);
    if (!v) throw FeedError{std::string("missing ") + key};
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_unsigned()) throw FeedError{std::string(key) + " is out of range"};
    throw FeedError{std::string(key) + " is not an integer"};
}

std::optional<std::string> optionalString(const Json& doc, const char* key) {
    const Json* v = field(doc, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw FeedError{std::string(key) + " is not a string"};
    return v->get<std::string>();
}

// Accepts lower case only, so the caller must convert the digits first.
bool isHexDigest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::optional<UpdateInfo> parseUpdateFeed(std::string_view text, std::string* error) {
    auto doc = parseJson(text, error);
    if (!doc) return std::nullopt;
    try {
        if (!doc->is_object()) throw FeedError{"the feed is not an object"};
        UpdateInfo info;
        info.version = requiredString(*doc, "version");
        info.build = requiredInteger(*doc, "build");
        info.url = requiredString(*doc, "url");
        info.sha256 = requiredString(*doc, "sha256");
        // "AB" becomes "ab". The download compares digests as plain text, so a difference in case
        // alone would otherwise be a mismatch.
        for (char& c : info.sha256) {
            if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        }
        if (!isHexDigest(info.sha256)) throw FeedError{"sha256 is not 64 hex digits"};
        info.size = requiredInteger(*doc, "size");
        // The download divides by this size to work out its progress, so zero must stop here.
        if (info.size <= 0) throw FeedError{"size is not positive"};
        info.architecture = requiredString(*doc, "architecture");
        info.minimumGlibc = optionalString(*doc, "minimumGlibc");
        info.date = optionalString(*doc, "date");
        if (const Json* notes = field(*doc, "notes")) {
            if (!notes->is_array()) throw FeedError{"notes is not an array"};
            std::vector<std::string> lines;
            for (const Json& n : *notes) {
                if (!n.is_string()) throw FeedError{"a note is not a string"};
                lines.push_back(n.get<std::string>());
            }
            // Set only after each note has proved to be a string. An empty array gives a present
            // but empty list, unlike a missing key.
            info.notes = std::move(lines);
        }
        return info;
    } catch (const FeedError& e) {
        if (error) *error = e.what;
        return std::nullopt;
    }
}

}  // namespace quavel
