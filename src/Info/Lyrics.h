#pragma once
// A track's lyrics with the label of where they came from, the reader of LRC
// text, and the outcome of a lyrics lookup as the views receive it. Plain
// values; the functions are pure and callable from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct Lyrics {
    struct Line {
        double time = 0;  // seconds from the start of the track
        std::string text; // may be empty (an instrumental break)
        bool operator==(const Line&) const = default;
    };

    std::optional<std::vector<Line>> synced;  // ascending time, at least 3; plain is then set too
    std::optional<std::string> plain;
    bool instrumental = false;
    std::string source;  // shown as it stands, never translated

    bool operator==(const Lyrics&) const = default;

    // The time-stamped lines of LRC text sorted by time (stable), or nullopt
    // when fewer than 3 stamped lines are found.
    static std::optional<std::vector<Line>> parseLRC(std::string_view text);
    // LRC or plain text as lyrics; nullopt when nothing is left after trimming.
    static std::optional<Lyrics> from(std::string_view text, const std::string& source);
};

OrderedJson lyricsToJson(const Lyrics& lyrics);
// Strict about "instrumental" and "source"; throws InfoJson::Error.
Lyrics lyricsFromJson(const Json& json);

struct LyricsResult {
    enum class Kind { found, notFound, failed };
    Kind kind = Kind::failed;
    std::optional<Lyrics> lyrics;  // set when found
    std::string message;           // translated; set unless found

    static LyricsResult found(Lyrics lyrics) { return {Kind::found, std::move(lyrics), {}}; }
    static LyricsResult notFound(std::string message) { return {Kind::notFound, std::nullopt, std::move(message)}; }
    static LyricsResult failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    bool operator==(const LyricsResult&) const = default;
};

}  // namespace quavel
