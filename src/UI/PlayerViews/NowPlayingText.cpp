/*
 * Maps playback state to the strings a bar shows and to the next seek position or drawer tab. The
 * functions hold no state: they work from their arguments, and the help texts are looked up
 * through Loc by their Spanish wording. infoTab() gives the tab to hand to toggleDrawer(), which
 * decides between opening and closing.
 */
#include "UI/PlayerViews/NowPlayingText.h"

#include <algorithm>
#include <cmath>

#include "Records/Loc.h"

namespace quavel::NowPlayingText {

std::string title(const std::optional<Track>& track) { return track ? track->displayTitle() : "Quavel"; }

std::string subtitle(const CoreStatus& status, const std::optional<Track>& track) {
    // Loading comes first, so its text shows even while no track is set.
    if (status.loading) return *status.loading;
    if (!track) return Loc::translate("Elige un álbum para empezar");
    return track->displayArtist() + " \u2014 " + track->displayAlbum();
}

std::string shuffleHelp(bool on) { return Loc::translate(on ? "Aleatorio activado" : "Aleatorio"); }

std::string repeatHelp(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::off: return Loc::translate("Repetir: desactivado");
        case RepeatMode::all: return Loc::translate("Repetir: toda la cola");
        case RepeatMode::one: return Loc::translate("Repetir: esta canción");
    }
    return {};
}

std::string volumeHelp(VolumeMode mode) {
    switch (mode) {
        case VolumeMode::device: return Loc::translate("Volumen del dispositivo (bit-perfect)");
        case VolumeMode::digital: return Loc::translate("Volumen digital (Quavel)");
        case VolumeMode::fixed:
            return Loc::translate("Fijo al 100 % (controla desde tu amplificador o altavoces)");
    }
    return {};
}

double back15(double position) { return std::max(position - 15, 0.0); }

// At 100 s of 110 the jump stops at 109, not 115; with a length under one second the upper bound
// is 0.
double forward15(double position, double duration) { return std::min(position + 15, std::max(duration - 1, 0.0)); }

// Artist and album count as one group: with album open, asking for artist closes the drawer, while
// with lyrics open it switches to artist.
std::optional<DrawerTab> toggleDrawer(std::optional<DrawerTab> current, DrawerTab tab) {
    const auto infoPane = [](std::optional<DrawerTab> t) {
        return t == DrawerTab::artist || t == DrawerTab::album;
    };
    if (tab == DrawerTab::lyrics) return current == DrawerTab::lyrics ? std::nullopt : std::optional(tab);
    return infoPane(current) ? std::nullopt : std::optional(tab);
}

DrawerTab infoTab(std::optional<DrawerTab> current) {
    return current == DrawerTab::album ? DrawerTab::album : DrawerTab::artist;
}

}  // namespace quavel::NowPlayingText
