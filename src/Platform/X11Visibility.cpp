#include "Platform/X11Visibility.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quavel::X11Visibility {

void watch(void* connection, uint32_t window) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    if (!c || !window) return;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes) return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    const bool asked = attributes->your_event_mask & XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    if (asked) return;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
}

std::optional<Report> read(const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    if (!e || (e->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return std::nullopt;
    const auto* v = static_cast<const xcb_visibility_notify_event_t*>(event);
    return Report{v->window, v->state == XCB_VISIBILITY_FULLY_OBSCURED};
}

}  // namespace quavel::X11Visibility
