#pragma once
// Regular expressions over ICU's engine (the syntax of ICU regular
// expressions, Unicode-aware). Offsets are byte offsets into the UTF-8 text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace quavel::Text {

class Regex {
public:
    enum Flag : unsigned {
        CaseInsensitive = 1u << 0,
        Multiline = 1u << 1,  // ^ and $ match at line breaks
        DotAll = 1u << 2,     // . matches line breaks
    };

    struct Group {
        size_t begin = 0, end = 0;  // byte offsets
        bool matched = false;       // false for a group that took no part in the match
    };
    struct Match {
        std::vector<Group> groups;  // [0] is the whole match
        size_t begin() const { return groups[0].begin; }
        size_t end() const { return groups[0].end; }
        // The text of group n ("" when it took no part).
        std::string group(std::string_view text, size_t n = 0) const;
    };

    // Throws IcuError for an invalid pattern.
    explicit Regex(std::string_view pattern, unsigned flags = 0);
    // nullopt with the reason in *error for an invalid pattern.
    static std::optional<Regex> make(std::string_view pattern, unsigned flags = 0, std::string* error = nullptr);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // True when the whole text matches.
    bool fullMatch(std::string_view text) const;
    // True when the pattern matches somewhere in text.
    bool contains(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text) const;
    // Replaces every match; the template may use $0…$9 and \$ for a dollar.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace quavel::Text
