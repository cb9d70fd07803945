/*
 * Checks enums that are stored as text: their conversion to and from raw values, one of them
 * through JSON, and the titles and symbols of the smart lists. Raw texts match with their case,
 * and an unknown one gives nullopt from fromRawValue but an exception when read from JSON.
 */
#include <gtest/gtest.h>

#include "Records/PlayerValues.h"
#include "Records/SmartList.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

TEST(RepeatMode, CycleAndRawValues) {
    EXPECT_EQ(next(RepeatMode::off), RepeatMode::all);
    EXPECT_EQ(next(RepeatMode::all), RepeatMode::one);
    EXPECT_EQ(next(RepeatMode::one), RepeatMode::off);
    EXPECT_EQ(fromRawValue<RepeatMode>("one"), RepeatMode::one);
    EXPECT_EQ(fromRawValue<RepeatMode>("One"), std::nullopt);
}

TEST(VolumeMode, RawValuesAndJson) {
    EXPECT_EQ(fromRawValue<VolumeMode>("fixed"), VolumeMode::fixed);
    EXPECT_EQ(fromRawValue<VolumeMode>("Digital"), std::nullopt);
    EXPECT_EQ(nlohmann::json(VolumeMode::digital), "digital");
    EXPECT_EQ(nlohmann::json("fixed").get<VolumeMode>(), VolumeMode::fixed);
    EXPECT_THROW(nlohmann::json("loud").get<VolumeMode>(), RecordDecodeError);
}

TEST(SmartList, RawValuesAndTitles) {
    const auto all = allCases<SmartList>();
    // Fatal on a mismatch, because front() and back() below need a list that is not empty.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front(), SmartList::favorites);
    EXPECT_EQ(all.back(), SmartList::noReplayGain);
    // The round trip also proves that no two lists share a raw value.
    for (SmartList list : all) EXPECT_EQ(fromRawValue<SmartList>(rawValue(list)), list);
    EXPECT_EQ(fromRawValue<SmartList>("HiRes"), std::nullopt);
    EXPECT_EQ(fromRawValue<SmartList>(""), std::nullopt);
    {
        // The inner block ends the English scope before the Spanish one begins.
        test::ScopedLanguage en("en");
        EXPECT_EQ(smartListTitle(SmartList::mostPlayed), "Most played");
        EXPECT_EQ(smartListTitle(SmartList::dsd), "DSD");
        for (SmartList list : all) EXPECT_FALSE(smartListSymbol(list).empty());
    }
    test::ScopedLanguage es("es");
    EXPECT_EQ(smartListTitle(SmartList::recent), "Añadidas (30 días)");
}

}  // namespace
}  // namespace quavel
