#pragma once
// The tabs of the main window's information drawer; raw values match exactly.

#include <array>
#include <string_view>
#include <utility>

#include "Records/RawEnum.h"

namespace quavel {

enum class DrawerTab { lyrics, artist, album };

template <>
struct RawValues<DrawerTab> {
    static constexpr std::array<std::pair<DrawerTab, std::string_view>, 3> cases{{
        {DrawerTab::lyrics, "Letra"},
        {DrawerTab::artist, "Artista"},
        {DrawerTab::album, "Álbum"},
    }};
};

}  // namespace quavel
