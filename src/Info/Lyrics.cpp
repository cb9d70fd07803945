/*
 * Turns lyrics text into timed or plain Lyrics and converts Lyrics to and from JSON. from trims
 * the text and tries parseLRC; if that finds too few stamped lines, the whole text is kept as
 * plain. parseLRC splits the text into lines, reads the stamps with regular expressions and sorts
 * the result by time. The functions share no changing state.
 */
#include "Info/Lyrics.h"

#include <algorithm>
#include <cstdlib>

#include "Info/InfoJson.h"
#include "Platform/Regex.h"
#include "Platform/Trim.h"

namespace quavel {
namespace {

// Reads ASCII decimal text; anything else counts as 0.
double decimal(const std::string& text) {
    if (text.empty()) return 0;
    // The filter runs before strtod because strtod would also accept "inf", "nan", hexadecimal and
    // exponents.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.2.3" is caught by its end pointer
    // and counts as 0.
    return end == text.c_str() + text.size() ? value : 0;
}

// Splits at LF, VT, FF, CR, NEL, LS and PS; CR LF gives an empty line between.
std::vector<std::string_view> splitLines(std::string_view text) {
    // The pieces are views into text and live no longer than it does. Text without a separator
    // gives one piece, and a separator at the very end adds an empty last one.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t width = 0;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0a && c <= 0x0d)
            width = 1;
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9))
            width = 3;
        if (width) {
            lines.push_back(text.substr(start, i - start));
            i += width;
            start = i;
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::vector<Lyrics::Line>> Lyrics::parseLRC(std::string_view text) {
    static const auto stamp = Text::Regex::make(R"(\[(\d{1,3}):(\d{1,2}(?:[.:]\d{1,3})?)\])");
    static const auto offsetTag = Text::Regex::make(R"(\[offset:\s*([+-]?\d+)\])");
    if (!stamp || !offsetTag) return std::nullopt;

    double offset = 0;
    if (const auto m = offsetTag->firstMatch(text)) {
        std::string digits;
        for (const char c : m->group(text))
            if ((c >= '0' && c <= '9') || c == '+' || c == '-') digits += c;
        // The tag counts milliseconds and a positive value moves lines earlier: with
        // "[offset:+500]" the stamp "[01:30.50]" becomes 60 + 30.5 - 0.5 = 90 seconds.
        offset = decimal(digits) / 1000.0;
    }

    std::vector<Line> lines;
    for (const std::string_view line : splitLines(text)) {
        const auto matches = stamp->allMatches(line);
        if (matches.empty()) continue;
        // The words start after the last stamp on the line, and the loop below repeats them for
        // every stamp: "[00:10][00:50]Chorus" gives two lines, at 10 and 50 seconds.
        const std::string words(trimSpacesAndTabs(line.substr(matches.back().end())));
        for (const auto& m : matches) {
            std::string seconds = m.group(line, 2);
            // The fraction may follow a colon as well, so "[01:02:50]" is read as 62.5 seconds.
            std::replace(seconds.begin(), seconds.end(), ':', '.');
            const double time = decimal(m.group(line, 1)) * 60 + decimal(seconds) - offset;
            // A large offset could push a line before the start of the track; such a line is held
            // at 0.
            lines.push_back({std::max(0.0, time), words});
        }
    }
    // Repeated stamps leave the list out of order, hence the sort; lines with equal times stay in
    // text order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.time < b.time; });
    // A stray stamp or two does not make text synced, and the callers then fall back to plain
    // text.
    if (lines.size() < 3) return std::nullopt;
    return lines;
}

std::optional<Lyrics> Lyrics::from(std::string_view text, const std::string& source) {
    const std::string_view trimmed = Trim::whitespaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    Lyrics lyrics;
    lyrics.source = source;
    if (auto lines = parseLRC(trimmed)) {
        std::string plain;
        // The plain form is built from the parsed lines, so it carries no stamps and repeats a
        // chorus wherever it is sung.
        for (size_t i = 0; i < lines->size(); ++i) plain += (i ? "\n" : "") + (*lines)[i].text;
        lyrics.synced = std::move(lines);
        lyrics.plain = std::move(plain);
    } else {
        lyrics.plain = std::string(trimmed);
    }
    return lyrics;
}

OrderedJson lyricsToJson(const Lyrics& lyrics) {
    OrderedJson json = OrderedJson::object();
    if (lyrics.synced) {
        json["synced"] = OrderedJson::array();
        for (const auto& line : *lyrics.synced) json["synced"].push_back({{"time", line.time}, {"text", line.text}});
    }
    // Unset parts are left out, whereas instrumental and source are written in any case because
    // lyricsFromJson requires them.
    if (lyrics.plain) json["plain"] = *lyrics.plain;
    json["instrumental"] = lyrics.instrumental;
    json["source"] = lyrics.source;
    return json;
}

Lyrics lyricsFromJson(const Json& json) {
    using namespace InfoJson;
    object(json, "lyrics");
    Lyrics lyrics;
    if (const Json* lines = optArray(json, "synced")) {
        lyrics.synced.emplace();
        // Lines are taken in stored order, without sorting or counting them again, so whoever
        // writes the JSON has to keep the rules of Lyrics::synced.
        for (const Json& line : *lines) {
            object(line, "line");
            const Json* time = line.contains("time") ? &line["time"] : nullptr;
            if (!time || !time->is_number()) throw Error("time: not a number");
            lyrics.synced->push_back({time->get<double>(), string(line, "text")});
        }
    }
    lyrics.plain = optString(json, "plain");
    lyrics.instrumental = boolean(json, "instrumental");
    lyrics.source = string(json, "source");
    return lyrics;
}

}  // namespace quavel
