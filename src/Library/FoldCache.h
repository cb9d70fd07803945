#pragma once
// Folds many texts that share words (artists, albums, folders) with one ICU
// call per distinct word instead of one per text. A text is folded word by
// word, split at U+0020: no folding step joins or reorders characters across
// a space, so the result equals Text::fold of the whole text. Words of ASCII
// only are lower-cased directly. One cache per batch of work; not thread-safe.

#include <string>
#include <string_view>
#include <unordered_map>

namespace quavel {

class FoldCache {
public:
    // Appends the folded form of `text` to `out`.
    void append(std::string_view text, std::string& out);
    std::string fold(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> words_;
};

}  // namespace quavel
