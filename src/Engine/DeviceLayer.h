#pragma once
// The device functions the engine and the player call, over the shared
// DeviceBackend (ALSA in the program). Nothing is cached here. Callable from
// any thread; setNominalRate blocks for up to about 1.6 s.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Engine/DeviceBackend.h"
#include "Records/AudioDevice.h"

namespace quavel::DeviceLayer {

// Devices with at least one output channel, in the system's order: each
// hardware playback PCM, the sound server's "default", and the PCMs with a
// description hint in the user's ALSA configuration.
std::vector<AudioDevice> outputDevices();
// The device's transport text; "Otro" (translated) for an unknown device.
std::string transportName(uint32_t device);
std::vector<uint32_t> volumeElements(uint32_t device);
// Volume of the first element, 0 to 1; nullopt without elements, 0 when the read fails.
std::optional<float> hardwareVolume(uint32_t device);
// Exclusive use: true when this process holds the device afterwards.
bool takeHog(uint32_t device);
void releaseHog(uint32_t device);
// Switches the device's rate; true when it then runs within 0.5 Hz of it.
// `settle`: then waits the moment the device takes to settle before a stream
// opens on it; a release, after which nothing opens, does not.
bool setNominalRate(uint32_t device, double rate, bool settle = true);
// The device's rate; 0 when it cannot be read.
double nominalRate(uint32_t device);
// The same of a device as last listed, without waiting on any device (the
// main thread's read); 0 for one the newest listing dropped.
double listedNominalRate(uint32_t device);
// The rate to ask a device for when it should play a stream of `rate`.
double bestRate(double rate, const AudioDevice& device);
std::optional<PhysicalFormat> physicalFormat(uint32_t device);

}  // namespace quavel::DeviceLayer
