#pragma once
// Where the music plays, and the choice of it: the computer's own devices,
// the renderers found on the network, AirPlay, then the two local-output
// options (exclusive use, automatic rate). Every card is derived from the
// player and discovery when either announces a change, and the cards are
// remade only when what they show changed. Main thread.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "UI/Inspector/DeviceCard.h"

class QAbstractButton;
class QVBoxLayout;

namespace quavel {

class NetworkDiscovery;
class OutputSection;
class Player;
class Settings;

class OutputControls : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        Settings* settings = nullptr;              // the groups' open flags; null: Settings::shared()
        NetworkDiscovery* discovery = nullptr;     // null: NetworkDiscovery::shared()
        std::function<void(const std::string& id)> openWindow;
    };

    OutputControls(Player& player, Sources sources, QWidget* parent = nullptr);

    // The cards each group would show now.
    std::vector<DeviceCardFields> localCards() const;
    std::vector<DeviceCardFields> networkCards() const;
    DeviceCardFields airPlayCard() const;

    OutputSection* localSection() const { return local_; }
    OutputSection* networkSection() const { return network_; }
    OutputSection* airPlaySection() const { return airPlay_; }
    // The card of a group with that key; null when none.
    DeviceCard* card(const std::string& key) const;
    QAbstractButton* exclusiveSwitch() const { return exclusive_; }
    QAbstractButton* autoRateSwitch() const { return autoRate_; }
    QWidget* emptyNetworkText() const { return emptyNetwork_; }

private:
    void refresh();
    void fill(OutputSection* section, std::vector<DeviceCard*>& cards, const std::vector<DeviceCardFields>& fields,
              const std::function<std::function<void()>(const DeviceCardFields&)>& action);
    void chooseLocal(const std::string& uid);
    void chooseNetwork(const std::string& id);
    void chooseAirPlay();

    Player& player_;
    Sources sources_;
    Settings& settings_;
    NetworkDiscovery& discovery_;
    OutputSection* local_ = nullptr;
    OutputSection* network_ = nullptr;
    OutputSection* airPlay_ = nullptr;
    std::vector<DeviceCard*> localCards_;
    std::vector<DeviceCard*> networkCards_;
    std::vector<DeviceCard*> airPlayCards_;
    QWidget* emptyNetwork_ = nullptr;
    QAbstractButton* exclusive_ = nullptr;
    QAbstractButton* autoRate_ = nullptr;
    bool localBusy_ = false;
    bool searching_ = false;
};

}  // namespace quavel
