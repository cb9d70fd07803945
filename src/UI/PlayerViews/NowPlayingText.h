#pragma once
// The now-playing bar's rules as plain functions, so they are the same in the
// bar and in its tests: texts, help texts, the 15-second jumps and the
// information drawer's switching. Texts come translated. Any thread.

#include <optional>
#include <string>

#include "Records/DrawerTab.h"
#include "Records/EngineTypes.h"
#include "Records/PlayerValues.h"
#include "Records/Track.h"

namespace quavel::NowPlayingText {

// The track's title, else "Quavel".
std::string title(const std::optional<Track>& track);
// The status' loading text; else "Elige un álbum para empezar" without a
// track; else "artist — album".
std::string subtitle(const CoreStatus& status, const std::optional<Track>& track);

std::string shuffleHelp(bool on);
std::string repeatHelp(RepeatMode mode);
std::string volumeHelp(VolumeMode mode);

// Where the 15-second buttons seek: max(position − 15, 0) and
// min(position + 15, max(duration − 1, 0)).
double back15(double position);
double forward15(double position, double duration);

// The drawer after the lyrics or the artist/album button: a button closes the
// drawer when it shows that button's panes, else shows `tab`.
std::optional<DrawerTab> toggleDrawer(std::optional<DrawerTab> current, DrawerTab tab);
// The tab the artist/album button asks for: album while the album pane is
// shown (so it closes), else artist.
DrawerTab infoTab(std::optional<DrawerTab> current);

}  // namespace quavel::NowPlayingText
