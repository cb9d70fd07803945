#pragma once
// How ALSA's view of a device becomes an AudioDevice record: transports, rate
// ranges and channel counts. Pure functions, shared by the ALSA backend and
// its tests.

#include <string>
#include <vector>

#include "Records/AudioDevice.h"
#include "Platform/Alsa/AlsaDevices.h"
#include "Platform/Alsa/AlsaPcm.h"

namespace quavel::DeviceList {

// Rates probed on every device: the standard ones, then common lower rates
// that show whether a PCM takes a continuous range.
const std::vector<unsigned>& probeRates();

// Transport of a card's playback PCM, from the card's bus and driver and the
// PCM's name (HDMI and DisplayPort outputs of a graphics card share its bus).
AudioTransport cardTransport(const AlsaCard& card, const std::string& pcmName);

// Transport of a named PCM from its plugin chain: Virtual when it mixes or
// goes through a sound server (or is "default"), the card's transport when it
// ends in a hw device of a known card, else other.
AudioTransport chainTransport(const std::string& name, const AlsaPcmChain& chain,
                              const std::vector<AlsaCard>& cards, const std::string& cardPcmName = {});

// Rate ranges from a probe: one continuous range when the PCM takes rates
// between the standard ones (a plugin that accepts anything), capped at
// 768 kHz; otherwise one single-rate range per accepted rate, ascending.
std::vector<RateRange> rateRanges(const PcmCapabilities& caps);

// Channels to report: the PCM's maximum, or 2 for a plugin that takes any count.
int outputChannels(const PcmCapabilities& caps);

}  // namespace quavel::DeviceList
