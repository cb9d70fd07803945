#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quavel {

// A closed range of nominal sample rates, both ends inclusive.
struct RateRange {
    double minimum = 0;
    double maximum = 0;

    bool contains(double rate) const { return rate >= minimum && rate <= maximum; }
    bool operator==(const RateRange&) const = default;
};

// Where a device is attached. The device layer picks the case; the text shown
// (and compared by the engine) comes from transportText().
enum class AudioTransport {
    fireWire,
    airPlay,
    bluetooth,
    builtIn,
    displayPort,
    aggregate,
    hdmi,
    thunderbolt,
    usb,
    virtualDevice,  // the sound server's "default" and mixing PCMs
    other,
};

// "FireWire", "AirPlay", "Bluetooth", "Integrado"*, "DisplayPort", "Agregado"*,
// "HDMI", "Thunderbolt", "USB", "Virtual", "Otro"* (* through Loc::translate).
std::string transportText(AudioTransport transport);

// One output device (an ALSA PCM). Immutable once listed; equality and hash
// cover every field.
struct AudioDevice {
    uint32_t id = 0;            // derived from uid by the device layer; 0 means none
    std::string uid;            // persistent identifier; empty when unknown
    std::string name;           // empty when unknown
    std::string manufacturer;   // empty when unknown
    std::string transport;      // transportText() of the device's transport
    int outputChannels = 0;     // total over all output streams
    std::vector<double> sampleRates;      // standardRatesWithin(rateRanges)
    std::vector<RateRange> rateRanges;    // as the device lists them

    // 44100 … 768000 Hz, ascending.
    static constexpr std::array<double, 10> standardRates = {
        44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

    // The standard rates that lie in some range, in ascending order.
    static std::vector<double> standardRatesWithin(const std::vector<RateRange>& ranges);

    // Largest upper bound of rateRanges; 0 when there are none.
    double maxRate() const;
    // The views' loudspeaker-maker label: "<name> <manufacturer>", lower-cased,
    // contains "kef" or "lsx".
    bool isKEF() const;

    bool operator==(const AudioDevice&) const = default;
};

}  // namespace quavel

template <>
struct std::hash<quavel::AudioDevice> {
    size_t operator()(const quavel::AudioDevice& d) const noexcept;
};
