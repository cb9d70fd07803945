/*
 * Works out which rates a listed device supports and whether it gets the loudspeaker label, and
 * hashes the record. The rate queries read only the ranges, while the hash takes in every field,
 * in step with the defaulted equality in the header; a field added there needs mixing in here too.
 */
#include "Records/AudioDevice.h"

#include <algorithm>
#include <cctype>

namespace quavel {

std::vector<double> AudioDevice::standardRatesWithin(const std::vector<RateRange>& ranges) {
    std::vector<double> out;
    // Looping over the standard rates, not the ranges, keeps the result ascending and free of
    // duplicates when ranges overlap: 44100–48000 with 48000–96000 gives 44100, 48000, 88200,
    // 96000.
    for (double rate : standardRates)
        if (std::any_of(ranges.begin(), ranges.end(), [rate](const RateRange& r) { return r.contains(rate); }))
            out.push_back(rate);
    return out;
}

double AudioDevice::maxRate() const {
    double best = 0;
    for (size_t i = 0; i < rateRanges.size(); ++i)
        best = i == 0 ? rateRanges[i].maximum : std::max(best, rateRanges[i].maximum);
    return best;
}

bool AudioDevice::isKEF() const {
    // The space keeps a match from straddling the two fields.
    std::string text = name + " " + manufacturer;
    // ASCII lowering is enough: both needles are ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("kef") != std::string::npos || text.find("lsx") != std::string::npos;
}

}  // namespace quavel

size_t std::hash<quavel::AudioDevice>::operator()(const quavel::AudioDevice& d) const noexcept {
    size_t h = std::hash<uint32_t>{}(d.id);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(d.uid));
    mix(std::hash<std::string>{}(d.name));
    mix(std::hash<std::string>{}(d.manufacturer));
    mix(std::hash<std::string>{}(d.transport));
    mix(std::hash<int>{}(d.outputChannels));
    for (double r : d.sampleRates) mix(std::hash<double>{}(r));
    for (const auto& r : d.rateRanges) {
        mix(std::hash<double>{}(r.minimum));
        mix(std::hash<double>{}(r.maximum));
    }
    return h;
}
