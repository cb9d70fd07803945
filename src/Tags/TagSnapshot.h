#pragma once
// One saved state of the tags of some FLAC files, taken before a change so
// the change can be undone: the record kept in each file of the tag history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

struct TagSnapshot {
    struct FileTags {
        std::string path;                   // as given when recorded, not normalised
        std::vector<std::string> comments;  // the comment list exactly as read
        bool operator==(const FileTags&) const = default;
    };

    int version = 1;
    std::string id;    // unique; also the file name without ".json"
    int64_t date = 0;  // seconds since 1970 UTC (whole seconds in the file)
    std::string source;
    std::string title;
    std::vector<FileTags> files;

    bool operator==(const TagSnapshot&) const = default;

    // The value of the first comment whose name is key in any letter case;
    // "" when none.
    static std::string value(std::string_view key, const FileTags& file);

    // The snapshot file's JSON: pretty printed, keys sorted, "/" not escaped.
    std::string toJson() const;
    // Every key required with its type, other keys ignored, the date in ISO
    // 8601 form; nothing when the text is not such a snapshot.
    static std::optional<TagSnapshot> fromJson(std::string_view text);
};

}  // namespace quavel
