#pragma once
// The X server's reports of how much of a window can be seen: a window that
// other windows cover whole is "fully obscured", one that shows again is not.
// Qt asks for none of them; `watch` adds them to what a window already asks
// for. A compositing window manager draws every window off screen, so there
// no window is ever reported covered. Main thread (the toolkit's connection).

#include <cstdint>
#include <optional>
#include <vector>

namespace quavel::X11Visibility {

// Adds the visibility reports to the events `window` of `connection` (an
// xcb_connection_t) is sent, keeping those already asked for.
void watch(void* connection, uint32_t window);

struct Report {
    uint32_t window = 0;
    bool covered = false;  // fully obscured
};

// The report `event` (an xcb_generic_event_t) carries, when it is one.
std::optional<Report> read(const void* event);

// The windows of the display from the bottom of the stack to its top: as the
// window manager lists them (_NET_CLIENT_LIST_STACKING), else, with none,
// the root window's children. Adds the root window's property changes to
// what `connection` is sent, so that `restacked` sees the list change.
std::vector<uint32_t> stacking(void* connection);

// Whether `event` reports that the window manager's stacking list changed.
bool restacked(void* connection, const void* event);

}  // namespace quavel::X11Visibility
