/*
 * Recognises, among the X events it is shown, the property changes that concern a window's
 * published frame widths, and names the window.
 */
#include "Platform/X11FrameExtents.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quavel::X11FrameExtents {

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_atom_t extentsAtom(xcb_connection_t* c) {
    // Interning waits for the server's reply, so it is done on first use and the atom kept for
    // later events.
    static const xcb_atom_t atom = intern(c, "_NET_FRAME_EXTENTS");
    return atom;
}

}  // namespace

std::optional<uint32_t> changed(void* connection, const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks an event that a client sent with SendEvent; masking it off lets those
    // match too.
    if (!connection || !e || (e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return std::nullopt;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(event);
    if (p->atom != extentsAtom(static_cast<xcb_connection_t*>(connection))) return std::nullopt;
    return p->window;
}

}  // namespace quavel::X11FrameExtents
