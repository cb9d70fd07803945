#pragma once
// The picture and the maker's label of an output, guessed from the text that
// describes it (its name joined with its model or maker) by fixed keyword
// lists scanned in order: the first list that matches decides. Pure; any thread.

#include <optional>
#include <string>

namespace quavel::DeviceLook {

// One of "headphones", "tv", "display", "tv.and.mediabox", "homepod.fill",
// "tv.and.hifispeaker.fill", "speaker.fill", "laptopcomputer",
// "hifispeaker.fill". Only the bluetooth test reads `transport`.
std::string symbol(const std::string& text, const std::string& transport);

// An upper-case maker label ("SONOS", "B&W"), or none.
std::optional<std::string> brand(const std::string& text);

}  // namespace quavel::DeviceLook
