#pragma once
// What the program owes the UPnP devices its renderers silenced: an unmute,
// a volume, by device id, until the device answers the give-back. Kept in the
// settings (NetworkKeys::upnpOwed: id → {"av", "rc": control URLs, "by":
// "mute", "volume" or "nothing", "wasMuted", "volume": the level}), so that a
// device silenced when another output was chosen, or when the program quit,
// is given back once it answers, in this run or the next. While a renderer
// drives a device, the renderer gives it back itself (after its own Stop);
// one no renderer drives is asked every few seconds, and stopped first when
// it plays a file of this run's media server, so that it is not heard once
// given back.
//
// Main thread: every call and every reply.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Network/UPnPControl.h"
#include "Records/NetworkDevice.h"

class QTimer;

namespace quavel {

class Settings;

class UPnPOwed {
public:
    // How a device is kept silent, and so how it is given back.
    struct Quiet {
        enum class By { Nothing, Mute, Volume } by = By::Nothing;
        bool wasMuted = false;  // By::Mute: muted by its owner before
        std::string volume;     // By::Volume: its volume before; By::Mute: the user's, held till the end
    };

    // Debts read from `settings` are asked of devices through `control`.
    UPnPOwed(Settings& settings, std::shared_ptr<UPnPControl> control);
    ~UPnPOwed();
    UPnPOwed(const UPnPOwed&) = delete;
    UPnPOwed& operator=(const UPnPOwed&) = delete;
    // The program's: the shared settings, the network, and a timer that asks
    // the devices owed; made on first use.
    static UPnPOwed& shared();

    // Gives the device back through `control`, owed until it answers.
    void give(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control);
    // Owes it without asking now (a device that does not answer).
    void owe(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control);
    // Asks the device now for what it is owed, unless a give-back already waits for it.
    void pay(const std::string& deviceID);
    // What the device is owed, a give-back not yet answered included.
    std::optional<Quiet> owed(const std::string& deviceID) const;
    // The debt is taken over (a renderer silences the device again): a
    // give-back not yet sent is dropped, and what it was to give is returned.
    std::optional<Quiet> take(const std::string& deviceID);
    // The user's volume for the device: given with what it is owed. True
    // while it has not answered (the volume waits for its give-back).
    bool holdVolume(const std::string& deviceID, const std::string& level);
    // A renderer drives the device (or no longer does): it is not asked meanwhile.
    void drive(const std::string& deviceID, bool driven);
    // Asks every device owed that no renderer drives.
    void payUndriven();

private:
    struct Debt {
        std::string av, rc;
        Quiet quiet;
        std::shared_ptr<UPnPControl> control;
        uint64_t serial = 0;  // rises with each give-back: an older one's answer settles nothing
        bool asking = false;  // a give-back waits for its answer
        std::shared_ptr<std::atomic<bool>> dropped;  // set: the give-back waiting is no longer wanted
    };
    void load();
    void store();
    void send(const std::string& deviceID);
    void settle(const std::string& deviceID, uint64_t serial, bool answered);
    void askUndriven(const std::string& deviceID);
    void keepAsking();

    Settings& settings_;
    const std::shared_ptr<UPnPControl> control_;
    std::map<std::string, Debt> debts_;
    std::map<std::string, int> driven_;  // renderers driving each device
    std::unique_ptr<QTimer> timer_;      // the shared one's: asks the undriven devices
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quavel
