/*
 * Guesses how an audio output should look from free text about it. Both lookups lower-case the
 * text, then search it for fixed fragments and stop at the first hit, so the order of the lists
 * and of the table rows is part of the result. symbol() always ends with a picture, while brand()
 * may end with none.
 */
#include "UI/Inspector/DeviceLook.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <QString>

namespace quavel::DeviceLook {

namespace {

// Lower-cases the whole text (accented capitals too), as the lists are written.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// Plain substring search, not whole words: a space inside a key is what ties it to a word's edge.
// Keys must be written in lower case, because the callers pass lowered text.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (text.find(key) != std::string::npos) return true;
    return false;
}

}  // namespace

// Earlier lists win over later ones. "Sonos Beam" misses the headphone, tv, display, mediabox and
// homepod lists, then hits "beam" and gets "tv.and.hifispeaker.fill".
std::string symbol(const std::string& text, const std::string& transport) {
    const std::string t = lower(text);
    if (containsAny(t, {"headphone", "airpods", "auricular", "buds", "wh-1000", "momentum"})) return "headphones";
    // "tele " needs the space after it, so a longer word such as "Televisor" is caught by the test
    // on the start of the text.
    if (containsAny(t, {"bravia", " tv", "tv ", "kd-", "oled", "qled", "tele "}) || t.starts_with("tele"))
        return "tv";
    if (containsAny(t, {"nest hub", "display", "pantalla"})) return "display";
    if (containsAny(t, {"chromecast", "google tv", "mediabox"})) return "tv.and.mediabox";
    if (containsAny(t, {"homepod"})) return "homepod.fill";
    if (containsAny(t, {"beam", "arc", " ray", "playbar", "playbase", "soundbar", "barra", "soundtouch 300",
                        "smart soundbar", "cinema", "hw-", "ht-"}))
        return "tv.and.hifispeaker.fill";
    if (containsAny(t, {"roam", "move", "flip", "charge", "soundlink", "boom", "portable", "go "}))
        return "speaker.fill";
    if (containsAny(t, {"macbook", "integrad", "built-in", "internos"})) return "laptopcomputer";
    // Tested after every name list, so "JBL Flip 6" over bluetooth keeps the speaker picture from
    // "flip"; an output that no list knows is taken for headphones.
    if (lower(transport).find("bluetooth") != std::string::npos) return "headphones";
    return "hifispeaker.fill";
}

std::optional<std::string> brand(const std::string& text) {
    // Keyword and label; an empty label is the keyword upper-cased.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 49> table{{
        {"kef", ""},        {"lsx", "KEF"},          {"sonos", ""},           {"bose", ""},
        {"bowers", "B&W"},  {"b&w", ""},             {"jbl", ""},             {"sony", ""},
        {"bravia", "SONY"}, {"samsung", ""},         {"lg ", "LG"},           {"denon", ""},
        {"marantz", ""},    {"yamaha", ""},          {"bang & olufsen", "B&O"}, {"beosound", "B&O"},
        {"naim", ""},       {"bluesound", ""},       {"harman", "HARMAN KARDON"}, {"devialet", ""},
        {"wiim", ""},       {"cambridge", "CAMBRIDGE AUDIO"}, {"arcam", ""},  {"audiolab", ""},
        {"topping", ""},    {"chord", ""},           {"ifi", ""},             {"rme", ""},
        {"focusrite", ""},  {"elgato", ""},          {"google", ""},          {"chromecast", "GOOGLE"},
        {"nest", "GOOGLE"}, {"apple", ""},           {"homepod", "APPLE"},    {"macbook", "APPLE"},
        {"studio display", "APPLE"}, {"pioneer", ""}, {"onkyo", ""},          {"teufel", ""},
        {"dali", ""},       {"dynaudio", ""},        {"klipsch", ""},         {"polk", ""},
        {"audio pro", ""},  {"ultimate ears", "UE"}, {"marshall", ""},        {"sennheiser", ""},
        {"philips", ""},
    }};
    // The space added at the end lets "lg " match a name that ends in it: "Monitor LG" becomes "
    // monitor lg ".
    const std::string padded = " " + lower(text) + " ";
    // The first row found decides: "KEF LSX" stops at "kef", "LSX II" goes on to "lsx", and both
    // give "KEF". Keep the array's size equal to its rows, since a spare row would have an empty
    // key, which find() meets in any text.
    for (const auto& [key, label] : table) {
        if (padded.find(key) == std::string::npos) continue;
        if (!label.empty()) return std::string(label);
        return QString::fromUtf8(key.data(), qsizetype(key.size())).toUpper().toStdString();
    }
    return std::nullopt;
}

}  // namespace quavel::DeviceLook
