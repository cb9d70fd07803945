#pragma once
// The button that chooses the AirPlay speaker: the AirPlay symbol on a
// rounded tile; a click lists the sound server's AirPlay speakers (its RAOP
// sinks) in a menu, the chosen one ticked. Listing runs off the main thread.
// Main thread.

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Network/AirPlayDiscovery.h"

class QMenu;

namespace quavel {

class AirPlaySpeakerPicker : public QToolButton {
    Q_OBJECT
public:
    struct Speakers {
        // The AirPlay speakers; blocks. Empty: AirPlayDiscovery::speakers.
        std::function<std::vector<AirPlaySpeaker>()> list;
        // The sink chosen now ("" for the server's default), and choosing one.
        std::function<std::string()> current;
        std::function<void(const std::string& sink)> choose;
        // Has the sound server look for AirPlay speakers; why it cannot, or
        // none. Blocks. Empty: its RAOP discovery module is loaded unless it is.
        std::function<std::optional<std::string>()> discover;
    };

    explicit AirPlaySpeakerPicker(Speakers speakers, QWidget* parent = nullptr);

    // The menu as the last list made it (null before the first click).
    QMenu* menu() const { return menu_; }
    // Lists the speakers and shows the menu when they arrive.
    void openMenu();

signals:
    // The menu was filled from a new list.
    void listed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fill(const std::vector<AirPlaySpeaker>& speakers);

    Speakers speakers_;
    QMenu* menu_ = nullptr;
    bool listing_ = false;
};

}  // namespace quavel
