#pragma once
// The colour themes of the VU meters, stored by raw value in "vuTheme".

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Records/RawEnum.h"

namespace quavel {

enum class VUTheme { green, amber, ivory, blue };

template <>
struct RawValues<VUTheme> {
    static constexpr std::array<std::pair<VUTheme, std::string_view>, 4> cases{{
        {VUTheme::green, "green"},
        {VUTheme::amber, "amber"},
        {VUTheme::ivory, "ivory"},
        {VUTheme::blue, "blue"},
    }};
};

// The translated display name ("Verde clásico", "Ámbar", "Marfil", "Azul nocturno").
std::string label(VUTheme theme);

}  // namespace quavel
