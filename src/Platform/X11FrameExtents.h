#pragma once
// What the window manager draws around a window: the widths of its frame on
// each side, which it publishes on the window (_NET_FRAME_EXTENTS) once it
// manages it, and again whenever they change; the toolkit reads them, and
// `changed` tells when. Main thread (the toolkit's connection).

#include <cstdint>
#include <optional>

namespace quavel::X11FrameExtents {

// The window whose published frame `event` (an xcb_generic_event_t) reports
// changed, when it is such a report.
std::optional<uint32_t> changed(void* connection, const void* event);

}  // namespace quavel::X11FrameExtents
