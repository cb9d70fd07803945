#pragma once
// What the program owes the UPnP devices its renderers silenced or could not
// stop: an unmute, a volume, a Stop, by device id, until the device answers.
// Kept in the settings (NetworkKeys::upnpOwed: id → {"av", "rc": control
// URLs, "by": "mute", "volume" or "nothing", "wasMuted", "volume": the level,
// "stop": a Stop not answered, "ours": the media tokens last handed to the
// device}), so that a device silenced when another output was chosen, or when
// the program quit, is given back once it answers, in this run or the next,
// and one a quit could not stop does not play on. While a renderer plays on
// a device, the renderer gives it back itself (after its own Stop, or its
// own track); one no renderer plays on is asked every few seconds (or as a
// renderer connects to it), and stopped first when it plays a file of ours,
// this run's or one handed to it in an earlier run, so that nothing of it is
// heard once given back.
//
// Main thread: every call and every reply.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // Gives the device back through `control`, owed until it answers; in
    // turn after its requests sent before, or at once beside them.
    void give(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control,
              UPnPControl::Order order = UPnPControl::Order::inTurn);
    // Owes it without asking now (a device that does not answer).
    void owe(const NetworkDevice& device, const Quiet& quiet, std::shared_ptr<UPnPControl> control);
    // Stops the device through `control` (a renderer's last Stop), owed until it answers.
    void stop(const NetworkDevice& device, std::shared_ptr<UPnPControl> control, UPnPControl::Order order);
    // A media token of ours handed to the device: one it still plays after a
    // Stop that did not reach it is stopped before it is given back.
    void handedOut(const std::string& deviceID, const std::string& token);
    // Asks the device now for what it is owed, unless a give-back already
    // waits for it. `stopFirst`: stopped first when it plays a file of ours
    // (a renderer connecting to it); otherwise its renderer has seen to what
    // it plays (with a track of its own, or its own Stop), and a Stop owed is
    // dropped. `sent` runs once the give-back is sent, or nothing is owed: a
    // request sent in turn after it reads the device as its owner has it.
    void pay(const std::string& deviceID, bool stopFirst, std::function<void()> sent = {});
    // What the device is owed, a give-back not yet answered included (nothing
    // to give back, for a device owed only a Stop).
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
        bool stop = false;      // a Stop it has not answered: stopped before anything is given back
        uint64_t stops = 0;     // rises with each Stop sent: an older one's answer settles nothing
        std::shared_ptr<UPnPControl> control;
        uint64_t serial = 0;  // rises with each give-back: an older one's answer settles nothing
        bool asking = false;  // a give-back waits for its answer
        std::shared_ptr<std::atomic<bool>> dropped;  // set: the give-back waiting is no longer wanted
    };
    void load();
    void store();
    void send(const std::string& deviceID, UPnPControl::Order order = UPnPControl::Order::inTurn);
    void sendStop(const std::string& deviceID, UPnPControl::Order order);
    void settle(const std::string& deviceID, uint64_t serial, bool answered);
    void stopped(const std::string& deviceID, uint64_t stops);
    void endIfPaid(const std::string& deviceID);
    static bool ours(const std::vector<std::string>& tokens, const UPnPControl& control, const std::string& uri);
    void askUndriven(const std::string& deviceID, std::function<void()> sent = {});
    void keepAsking();

    Settings& settings_;
    const std::shared_ptr<UPnPControl> control_;
    std::map<std::string, Debt> debts_;
    std::map<std::string, int> driven_;  // renderers driving each device
    // Each device's media tokens of ours, the last handed out last: this
    // run's, and those an earlier run kept with a debt.
    std::map<std::string, std::vector<std::string>> ours_;
    std::unique_ptr<QTimer> timer_;      // the shared one's: asks the undriven devices
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quavel
