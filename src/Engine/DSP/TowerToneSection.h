#pragma once
// The hi-fi tower's tone section: a ten-band graphic EQ per channel, bass and
// treble shelves, loudness, balance and a DIRECT bypass. It acts whenever it
// is engaged, whatever the chain's master switch says.

#include "Engine/DSP/DSPStage.h"
#include "Records/DSPSettings.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quavel::TowerToneSection {

// Graphic EQ band centres in Hz, shared by both channels.
inline constexpr std::array<double, 10> kBandFrequencies = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// The section's filters for a channel (0 = left, any other = right): graphic
// bands, then the bass shelf, then the treble shelf. Ignores `direct`.
std::vector<EQBand> bands(const TowerTone& tone, int channel);
// Every graphic gain within ±0.001 dB (empty arrays are flat).
bool eqFlat(const TowerTone& tone);
// Not direct, and something in it changes the sound.
bool engaged(const TowerTone& tone);
// Largest boost of the section's filters (both channels, 20 Hz … 20 kHz,
// evaluated at 48 kHz), never below 0; 0 when not engaged.
double peakBoostDB(const TowerTone& tone);
// "EQ · tonos · loudness · balance", the parts that apply; ignores `direct`.
std::string summary(const TowerTone& tone);
// The line of the engine's active-DSP list: "Torre Hi-Fi · " and the summary.
std::string statusLine(const TowerTone& tone);

// Appends the section's stages for a processor at sampleRate with `channels`
// channels (channel 0's filters, channel 1's, then balance) and returns the
// gain in dB the processor must take off in front. Appends nothing and
// returns 0 when the section is not engaged.
double appendStages(const TowerTone& tone, double sampleRate, int channels,
                    std::vector<std::unique_ptr<DSPStage>>& stages);

}  // namespace quavel::TowerToneSection
