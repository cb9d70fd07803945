// The picture and maker label guessed from an output's look text: the first
// keyword list in order wins, keywords match inside words, only the last
// test reads the transport, and the label table pads the text with spaces.

#include <gtest/gtest.h>

#include "UI/Inspector/DeviceLook.h"

namespace quavel {
namespace {

TEST(DeviceLook, SymbolAndBrandFollowTheTablesInOrder) {
    struct Case {
        std::string text, transport, symbol;
        std::optional<std::string> brand;
    };
    const Case cases[] = {
        {"Sonos Arc", "", "tv.and.hifispeaker.fill", "SONOS"},
        {"Chromecast with Google TV", "", "tv", "GOOGLE"},
        {"Sonos Move", "", "speaker.fill", "SONOS"},
        {"Arcam rPlay", "", "tv.and.hifispeaker.fill", "ARCAM"},
        {"Telefunken", "", "tv", std::nullopt},
        {"MacBook Pro Speakers Apple Inc.", "", "laptopcomputer", "APPLE"},
        {"Sony WH-1000XM5", "Bluetooth", "headphones", "SONY"},
        {"Topping E30", "bluetooth", "headphones", "TOPPING"},
        {"Topping E30", "USB", "hifispeaker.fill", "TOPPING"},
        {"", "", "hifispeaker.fill", std::nullopt},
        {"LG", "", "hifispeaker.fill", "LG"},
        {"LGX", "", "hifispeaker.fill", std::nullopt},
        {"Salón Nest Hub", "", "display", "GOOGLE"},
        {"HomePod mini", "", "homepod.fill", "APPLE"},
        {"Bowers Zeppelin", "", "hifispeaker.fill", "B&W"},
        {"KEF LSX II", "", "hifispeaker.fill", "KEF"},
        {"Audio integrado HDA Intel", "Integrado", "laptopcomputer", std::nullopt},
        {"Ultimate Ears Boom 3", "", "speaker.fill", "UE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLook::symbol(c.text, c.transport), c.symbol) << c.text;
        EXPECT_EQ(DeviceLook::brand(c.text), c.brand) << c.text;
    }
}

}  // namespace
}  // namespace quavel
