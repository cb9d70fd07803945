#pragma once
// The device backend over ALSA (see architecture: hardware PCMs, "default",
// hinted user PCMs; exclusive use = this process holds the PCM open with
// ALSA's conversions off, plus the HogLock; the nominal rate = the rate the
// device accepts in its hw params). Thread-safe: one mutex guards the table,
// held only to read and write it, never across a call to a device: a sound
// server that stopped answering holds the caller of that call alone, and the
// device facts the table keeps (the list, the rate, the format) are read at
// once meanwhile. The calls on a device's exclusive handle come from one
// thread at a time (the engine's decode thread).

#include <map>
#include <memory>
#include <mutex>

#include "Engine/DeviceBackend.h"
#include "Engine/HogLock.h"

namespace quavel {

class AlsaBackend final : public DeviceBackend {
public:
    AlsaBackend();
    ~AlsaBackend() override;

    std::vector<AudioDevice> outputDevices() override;
    std::optional<AudioDevice> outputDevice(const std::string& uid) override;
    std::vector<AudioDevice> outputDevicesNeedingNoServer() override;
    std::vector<uint32_t> volumeElements(uint32_t device) override;
    std::optional<float> readVolume(uint32_t device, uint32_t element) override;
    bool writeVolume(uint32_t device, uint32_t element, float volume) override;
    std::optional<double> readVolumeDB(uint32_t device, uint32_t element) override;
    std::optional<int> hogOwner(uint32_t device) override;
    bool writeHogOwner(uint32_t device, bool own) override;
    std::optional<double> readNominalRate(uint32_t device) override;
    std::optional<double> listedNominalRate(uint32_t device) override;
    bool writeNominalRate(uint32_t device, double rate) override;
    std::optional<PhysicalFormat> physicalFormat(uint32_t device) override;
    std::unique_ptr<PcmSink> openSink(uint32_t device, const SinkRequest& request) override;
    bool answers(const std::string& pcm) override;
    std::vector<std::string> leftOut() override;
    bool deviceAnswers(uint32_t device) override;
    void pause(double seconds) override;

private:
    struct Entry;
    struct Kept;
    // Finds a device by id, listing devices again once when it is unknown;
    // what the list read of it is fixed, its Kept part is read and written
    // under mutex_. Null when there is no such device. mutex_ not held.
    std::shared_ptr<Entry> find(uint32_t device);
    // Lists the devices again (probing them outside the lock); `only`: the
    // device with that uid alone, its entry replaced and the others as they
    // were; without `servers`, no device whose chain ends in a sound server is
    // probed (one read before keeps what was read), and the entries read are
    // replaced, the list as the last whole listing left it. Returns the
    // devices read, in order. mutex_ not held.
    std::vector<AudioDevice> refresh(const std::optional<std::string>& only = std::nullopt, bool servers = true);
    // The rate this process set on the device, else the one it prefers of
    // those listed. mutex_ not held.
    std::optional<double> nominalOf(const Entry& e);

    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Entry>> entries_;  // guarded by mutex_
    std::vector<uint32_t> order_;                         // guarded by mutex_
    std::vector<std::string> leftOut_;                    // guarded by mutex_
};

}  // namespace quavel
