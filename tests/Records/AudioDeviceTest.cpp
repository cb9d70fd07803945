/*
 * Checks what an audio device record derives from its plain fields: the standard sample rates its
 * ranges allow, its highest rate and whether it counts as a KEF device. Equality and hashing are
 * checked over the same fields.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Records/AudioDevice.h"

namespace quavel {
namespace {

TEST(AudioDevice, StandardRatesAreThoseInsideSomeRangeBothEndsIncluded) {
    struct Case {
        const char* name;
        std::vector<RateRange> ranges;
        std::vector<double> expected;
    };
    // The result ascends whatever the order of the ranges: {352800, 768000} is listed first, yet
    // 44100, the upper end of {8000, 44100}, leads the result. The range 44100.5 to 47999.9 falls
    // between two neighbouring standard rates and gives nothing.
    const Case cases[] = {
        {"none", {}, {}},
        {"one continuous range", {{44100, 192000}}, {44100, 48000, 88200, 96000, 176400, 192000}},
        {"discrete rates", {{48000, 48000}, {96000, 96000}}, {48000, 96000}},
        {"ends inclusive, listed out of order", {{352800, 768000}, {8000, 44100}},
         {44100, 352800, 384000, 705600, 768000}},
        {"below every standard rate", {{8000, 32000}}, {}},
        {"just short of a standard rate", {{44100.5, 47999.9}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioDevice::standardRatesWithin(c.ranges), c.expected) << c.name;
}

TEST(AudioDevice, MaxRateIsTheLargestUpperBound) {
    AudioDevice d;
    // Without ranges the maximum is 0, not an error.
    EXPECT_EQ(d.maxRate(), 0);
    d.rateRanges = {{8000, 32000}};
    EXPECT_EQ(d.maxRate(), 32000);
    d.rateRanges = {{352800, 384000}, {44100, 48000}};
    EXPECT_EQ(d.maxRate(), 384000);
}

TEST(AudioDevice, IsKEFMatchesNameOrMakerInAnyCase) {
    struct Case {
        const char* name;
        const char* manufacturer;
        bool expected;
    };
    // The maker's word also counts when it stands in the name, as "Kef" with an empty manufacturer
    // shows.
    const Case cases[] = {
        {"LSX II", "", true},          {"Sala", "KEF", true},      {"My lsx", "Other Co.", true},
        {"Kef", "", true},             {"USB DAC", "Topping", false},
        {"L", "SX", false},            // the joining space breaks the word
        {"", "", false},
    };
    for (const Case& c : cases) {
        AudioDevice d;
        d.name = c.name;
        d.manufacturer = c.manufacturer;
        EXPECT_EQ(d.isKEF(), c.expected) << c.name << " / " << c.manufacturer;
    }
}

TEST(AudioDevice, EqualityAndHashCoverEveryField) {
    AudioDevice a;
    a.id = 3;
    a.uid = "hw:CARD=DAC,DEV=0";
    a.name = "DAC";
    a.transport = "USB";
    a.outputChannels = 2;
    a.rateRanges = {{44100, 192000}};
    a.sampleRates = AudioDevice::standardRatesWithin(a.rateRanges);
    AudioDevice b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<AudioDevice>{}(a), std::hash<AudioDevice>{}(b));
    // Only the range changes; sampleRates still holds the list worked out up to 192000. The two
    // devices therefore differ in this one nested value, which equality has to reach.
    b.rateRanges[0].maximum = 96000;
    EXPECT_NE(a, b);
    std::unordered_set<AudioDevice> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quavel
