#pragma once
// Small values of the player's settings: the repeat mode and the volume mode,
// both stored by raw value.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Records/RawEnum.h"

namespace quavel {

enum class RepeatMode { off, all, one };

template <>
struct RawValues<RepeatMode> {
    static constexpr std::array<std::pair<RepeatMode, std::string_view>, 3> cases{{
        {RepeatMode::off, "off"},
        {RepeatMode::all, "all"},
        {RepeatMode::one, "one"},
    }};
};

// The repeat button's cycle: off → all → one → off.
constexpr RepeatMode next(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::off: return RepeatMode::all;
        case RepeatMode::all: return RepeatMode::one;
        case RepeatMode::one: break;
    }
    return RepeatMode::off;
}

enum class VolumeMode { device, digital, fixed };

template <>
struct RawValues<VolumeMode> {
    static constexpr std::array<std::pair<VolumeMode, std::string_view>, 3> cases{{
        {VolumeMode::device, "device"},
        {VolumeMode::digital, "digital"},
        {VolumeMode::fixed, "fixed"},
    }};
};

}  // namespace quavel
