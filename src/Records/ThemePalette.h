#pragma once
// The theme's colours as plain values (the interface turns them into its own
// colour type and picks the light or dark value), and the values of the
// appearance setting.

#include <array>
#include <string_view>
#include <utility>

#include "Records/RawEnum.h"

namespace quavel {

// An sRGB colour, components from 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

constexpr Color rgb8(int r, int g, int b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }

// A colour with one value for the light and one for the dark appearance.
struct ThemeColor {
    Color light, dark;
    bool operator==(const ThemeColor&) const = default;
};

namespace ThemePalette {
inline constexpr ThemeColor bg{rgb8(242, 239, 232), rgb8(18, 20, 24)};
inline constexpr ThemeColor panel{rgb8(250, 248, 243), rgb8(26, 29, 35)};
inline constexpr ThemeColor panelHi{rgb8(230, 225, 214), rgb8(36, 40, 50)};
inline constexpr ThemeColor line{rgb8(0, 0, 0, 0.09), rgb8(255, 255, 255, 0.07)};
inline constexpr ThemeColor text{rgb8(31, 30, 27), rgb8(236, 231, 221)};
inline constexpr ThemeColor muted{rgb8(110, 106, 99), rgb8(138, 143, 153)};
inline constexpr ThemeColor accent{rgb8(176, 111, 18), rgb8(224, 164, 58)};
inline constexpr ThemeColor good{rgb8(47, 138, 87), rgb8(95, 192, 138)};
inline constexpr ThemeColor info{rgb8(44, 119, 160), rgb8(107, 176, 209)};
inline constexpr ThemeColor warn{rgb8(168, 122, 14), rgb8(230, 184, 76)};
inline constexpr ThemeColor bad{rgb8(192, 57, 43), rgb8(229, 100, 90)};
inline constexpr ThemeColor dsd{rgb8(111, 82, 194), rgb8(169, 139, 232)};
// Chosen rows of a list: a pale gold in the light, a slate blue in the dark, apart
// from both shades of the rows around, with tinted titles and badges still readable on it.
inline constexpr ThemeColor selection{rgb8(247, 222, 170), rgb8(48, 62, 94)};
}  // namespace ThemePalette

// Values of the "appearance" setting.
enum class AppearanceMode { automatic, light, dark };

template <>
struct RawValues<AppearanceMode> {
    static constexpr std::array<std::pair<AppearanceMode, std::string_view>, 3> cases{{
        {AppearanceMode::automatic, "auto"},
        {AppearanceMode::light, "light"},
        {AppearanceMode::dark, "dark"},
    }};
};

}  // namespace quavel
