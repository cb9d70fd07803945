/*
 * Checks the rules that turn ALSA descriptions into the facts of a device entry: the transport of
 * a hardware card, the transport of a configured PCM chain, the rate ranges and the output
 * channels. The first two tests run tables of hand-built structs through one call each. The third
 * fills capability structs and compares what is derived from them, including for a plugin that
 * takes everything and for an empty struct.
 */
#include <gtest/gtest.h>

#include "Engine/DeviceList.h"

using namespace quavel;

TEST(DeviceList, CardTransports) {
    struct Case {
        AlsaCard card;
        std::string pcm;
        AudioTransport expected;
    };
    // Only bus, driver and name vary. Index and id stay the same, so they cannot account for a
    // different transport.
    auto card = [](std::string bus, std::string driver, std::string name = "Card") {
        AlsaCard c;
        c.index = 0;
        c.id = "C";
        c.bus = std::move(bus);
        c.driver = std::move(driver);
        c.name = std::move(name);
        return c;
    };
    // An empty bus still gives usb when the driver is USB-Audio. On the HDA-Intel card the PCM
    // name alone tells built-in, HDMI and DisplayPort apart, while vc4-hdmi stays built-in
    // although its driver name contains "hdmi".
    const Case cases[] = {
        {card("usb", "USB-Audio"), "USB Audio", AudioTransport::usb},
        {card("", "USB-Audio"), "USB Audio", AudioTransport::usb},
        {card("pci", "HDA-Intel"), "ALC892 Analog", AudioTransport::builtIn},
        {card("pci", "HDA-Intel"), "HDMI 0", AudioTransport::hdmi},
        {card("pci", "HDA-Intel"), "DisplayPort 1", AudioTransport::displayPort},
        {card("platform", "vc4-hdmi"), "MAI PCM i2s-hifi-0", AudioTransport::builtIn},
        {card("firewire", "Fireworks"), "PCM", AudioTransport::fireWire},
        {card("platform", "Dummy"), "Dummy PCM", AudioTransport::virtualDevice},
        {card("platform", "Loopback"), "Loopback PCM", AudioTransport::virtualDevice},
        {card("", "something"), "x", AudioTransport::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceList::cardTransport(c.card, c.pcm), c.expected) << c.card.driver << " " << c.pcm;
}

TEST(DeviceList, ChainTransports) {
    AlsaCard usb;
    usb.index = 1;
    usb.id = "DAC";
    usb.bus = "usb";
    usb.driver = "USB-Audio";
    const std::vector<AlsaCard> cards = {usb};
    struct Case {
        std::string name;
        AlsaPcmChain chain;
        AudioTransport expected;
    };
    // A chain can point at its card by id ("DAC") or by index ("1"), and both reach the USB card.
    // A leading "plug" does not settle the result: followed by "dmix" it gives virtual, by
    // "bluealsa" Bluetooth, by "hw" the card's own transport.
    const Case cases[] = {
        {"default", {{"pulse"}, "", "", ""}, AudioTransport::virtualDevice},
        {"mydmix", {{"plug", "dmix"}, "", "", ""}, AudioTransport::virtualDevice},
        {"pw", {{"pipewire"}, "", "", ""}, AudioTransport::virtualDevice},
        {"bt", {{"plug", "bluealsa"}, "", "", ""}, AudioTransport::bluetooth},
        {"dac", {{"plug", "hw"}, "DAC", "", ""}, AudioTransport::usb},
        {"dac1", {{"hw"}, "1", "", ""}, AudioTransport::usb},
        {"gone", {{"hw"}, "7", "", ""}, AudioTransport::other},  // no such card
        {"rec", {{"file", "null"}, "", "", ""}, AudioTransport::other},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceList::chainTransport(c.name, c.chain, cards), c.expected) << c.name;
}

TEST(DeviceList, RateRangesAndChannels) {
    PcmCapabilities hw;
    hw.channelsMax = 8;
    hw.rateMin = 44100;
    hw.rateMax = 192000;
    // Listed out of order on purpose: the first range expected below is 44100, so the ranges must
    // come out sorted.
    hw.rates = {48000, 44100, 96000, 192000};
    const auto ranges = DeviceList::rateRanges(hw);
    ASSERT_EQ(ranges.size(), 4u);  // points, not [44100, 192000]: 46000 is not offered
    EXPECT_EQ(ranges.front(), (RateRange{44100, 44100}));
    EXPECT_EQ(ranges.back(), (RateRange{192000, 192000}));
    EXPECT_EQ(DeviceList::outputChannels(hw), 8);

    PcmCapabilities any;  // a plugin taking everything
    any.channelsMax = 1u << 30;
    any.rateMin = 1;
    any.rateMax = 4294967295u;
    // When every probed rate is accepted, the result is one continuous range. It starts at
    // rateMin, 1, and stops at 768000 instead of the claimed 4294967295. A channel maximum of 2^30
    // likewise becomes plain stereo, while the real 8 above is kept.
    any.rates = DeviceList::probeRates();
    EXPECT_EQ(DeviceList::rateRanges(any), (std::vector<RateRange>{{1, 768000}}));
    EXPECT_EQ(DeviceList::outputChannels(any), 2);

    EXPECT_EQ(DeviceList::outputChannels(PcmCapabilities{}), 0);
}
