#pragma once
// The ten built-in smart lists of the library; the local control API names
// them by raw value (exact, case-sensitive).

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Records/RawEnum.h"

namespace quavel {

enum class SmartList { favorites, played, mostPlayed, eighties, hiRes, dsd, cdQuality, lossy, recent, noReplayGain };

template <>
struct RawValues<SmartList> {
    static constexpr std::array<std::pair<SmartList, std::string_view>, 10> cases{{
        {SmartList::favorites, "favorites"},
        {SmartList::played, "played"},
        {SmartList::mostPlayed, "mostPlayed"},
        {SmartList::eighties, "eighties"},
        {SmartList::hiRes, "hiRes"},
        {SmartList::dsd, "dsd"},
        {SmartList::cdQuality, "cdQuality"},
        {SmartList::lossy, "lossy"},
        {SmartList::recent, "recent"},
        {SmartList::noReplayGain, "noReplayGain"},
    }};
};

// The sidebar title, translated each time it is asked for ("DSD" stays as it is).
std::string smartListTitle(SmartList list);
// The icon name shown beside the title.
std::string_view smartListSymbol(SmartList list);

}  // namespace quavel
