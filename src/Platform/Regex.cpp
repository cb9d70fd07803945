/*
 * Compiles a UTF-8 pattern once and runs it over UTF-8 text through ICU, reporting groups as byte
 * offsets. The searches share eachMatch, which builds a Match per hit and passes it to a callback
 * that can stop the scan; fullMatch runs its own matcher. Each call creates a new matcher, so the
 * compiled pattern is the only state kept between calls. ICU failures are thrown as IcuError,
 * except that make turns a failed compile into nullopt.
 */
#include "Platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include "Platform/IcuError.h"

namespace quavel::Text {
namespace {

// Owner of a UText opened over UTF-8 bytes; its native indices are byte offsets.
class Utf8Text {
public:
    // The UText refers to the caller's bytes instead of copying them, so the text must outlive
    // this object.
    explicit Utf8Text(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        ut_ = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
        if (U_FAILURE(status)) throw IcuError("utext_openUTF8", status);
    }
    ~Utf8Text() { utext_close(ut_); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    UText* get() const { return ut_; }

private:
    UText* ut_ = nullptr;
};

uint32_t icuFlags(unsigned flags) {
    uint32_t out = 0;
    if (flags & Regex::CaseInsensitive) out |= UREGEX_CASE_INSENSITIVE;
    if (flags & Regex::Multiline) out |= UREGEX_MULTILINE;
    if (flags & Regex::DotAll) out |= UREGEX_DOTALL;
    return out;
}

// Runs find() over the whole text, handing each match to fn until it returns false.
template <typename Fn>
void eachMatch(const icu::RegexPattern& pattern, std::string_view text, Fn&& fn) {
    // Declared before the matcher, so it is destroyed after it and the text stays open throughout
    // matching.
    Utf8Text input(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(status));
    if (U_FAILURE(status)) throw IcuError("RegexPattern::matcher", status);
    m->reset(input.get());
    while (m->find(status) && U_SUCCESS(status)) {
        Regex::Match match;
        // groupCount leaves out group 0, hence the <=: a pattern with two groups yields three
        // entries.
        for (int32_t g = 0; g <= m->groupCount(); ++g) {
            const int64_t b = m->start64(g, status), e = m->end64(g, status);
            match.groups.push_back(b < 0 ? Regex::Group{} : Regex::Group{size_t(b), size_t(e), true});
        }
        if (!fn(std::move(match))) break;
    }
    // find also returns false on an error, so the status tells a failure from the end of the
    // matches.
    if (U_FAILURE(status)) throw IcuError("RegexMatcher::find", status);
}

}  // namespace

std::string Regex::Match::group(std::string_view text, size_t n) const {
    if (n >= groups.size() || !groups[n].matched) return {};
    return std::string(text.substr(groups[n].begin, groups[n].end - groups[n].begin));
}

Regex::Regex(std::string_view pattern, unsigned flags) {
    Utf8Text source(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_.reset(icu::RegexPattern::compile(source.get(), icuFlags(flags), where, status));
    if (U_FAILURE(status))
        throw IcuError("RegexPattern::compile", status, "at offset " + std::to_string(where.offset));
}

std::optional<Regex> Regex::make(std::string_view pattern, unsigned flags, std::string* error) {
    try {
        return Regex(pattern, flags);
    } catch (const IcuError& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::fullMatch(std::string_view text) const {
    Utf8Text input(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(status));
    if (U_FAILURE(status)) throw IcuError("RegexPattern::matcher", status);
    m->reset(input.get());
    const bool ok = m->matches(status);
    if (U_FAILURE(status)) throw IcuError("RegexMatcher::matches", status);
    return ok;
}

bool Regex::contains(std::string_view text) const { return firstMatch(text).has_value(); }

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    std::optional<Match> first;
    eachMatch(*pattern_, text, [&](Match m) {
        first = std::move(m);
        return false;
    });
    return first;
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    std::vector<Match> all;
    eachMatch(*pattern_, text, [&](Match m) {
        all.push_back(std::move(m));
        return true;
    });
    return all;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    std::string out;
    size_t last = 0;
    eachMatch(*pattern_, text, [&](Match m) {
        // Copies the text between matches. For pattern \d, text a1b2 and replacement [$0], the
        // first match spans 1 to 2 and adds a[1], the second spans 3 to 4 and adds b[2], giving
        // a[1]b[2].
        out.append(text.substr(last, m.begin() - last));
        for (size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            // A backslash makes the next character literal; one at the very end has nothing to
            // escape and is copied itself.
            if (c == '\\' && i + 1 < replacement.size()) {
                out += replacement[++i];
            } else if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
                       replacement[i + 1] <= '9') {
                // Takes one digit only: $12 is group 1 followed by a 2. A group the pattern lacks
                // gives an empty string.
                out += m.group(text, size_t(replacement[++i] - '0'));
            } else {
                out += c;
            }
        }
        last = m.end();
        return true;
    });
    out.append(text.substr(last));
    return out;
}

}  // namespace quavel::Text
