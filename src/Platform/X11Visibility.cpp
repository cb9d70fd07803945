/*
 * Asks the X server for visibility and stacking reports and decodes them when they arrive. Event
 * masks are widened, not replaced, so that what the toolkit selected on the same connection goes
 * on arriving. The stacking order comes from the window manager's list when there is one and from
 * the window tree otherwise. A caller reads the order once with `stacking`, which also subscribes
 * to changes, and reads it again when `restacked` says so.
 */
#include "Platform/X11Visibility.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quavel::X11Visibility {

namespace {

// Adds `events` to those `window` of `c` is sent, keeping those already asked for.
void ask(xcb_connection_t* c, uint32_t window, uint32_t events) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes) return;
    // Setting the mask replaces the connection's whole selection on the window, so the bits
    // already there have to be sent again.
    const uint32_t mask = attributes->your_event_mask | events;
    const bool asked = (attributes->your_event_mask & events) == events;
    std::free(attributes);
    if (asked) return;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    // The request has no reply to wait for, so without a flush it could sit in the output buffer.
    xcb_flush(c);
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Takes the first screen's root; NONE when the setup lists no screen.
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t stackingAtom(xcb_connection_t* c) {
    static const xcb_atom_t atom = [c] {
        static const char name[] = "_NET_CLIENT_LIST_STACKING";
        // The length leaves out the terminating zero, which is not part of an atom's name.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }();
    return atom;
}

}  // namespace

void watch(void* connection, uint32_t window) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    if (!c || !window) return;
    ask(c, window, XCB_EVENT_MASK_VISIBILITY_CHANGE);
}

std::vector<uint32_t> stacking(void* connection) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    const xcb_window_t root = c ? rootOf(c) : xcb_window_t(XCB_WINDOW_NONE);
    if (!root) return {};
    // Runs on the first call only, and before the list is read, so that a change made after the
    // reading is reported.
    static const bool asked = (ask(c, root, XCB_EVENT_MASK_PROPERTY_CHANGE), true);
    (void)asked;
    std::vector<uint32_t> out;
    if (xcb_get_property_reply_t* list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, stackingAtom(c), XCB_ATOM_WINDOW, 0, 4096), nullptr)) {
        if (list->format == 32) {
            // Items of format 32 take four bytes each and the length is in bytes: 16 bytes are 4
            // windows.
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(list));
            out.assign(ids, ids + xcb_get_property_value_length(list) / 4);
        }
        // Type NONE means the property does not exist. A list that exists but is empty counts as
        // an answer and is returned empty, without turning to the tree.
        const bool managed = list->type != XCB_ATOM_NONE;
        std::free(list);
        if (managed) return out;
    }
    // QueryTree gives the children from bottom to top, the same order as the window manager's
    // list.
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        out.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return out;
}

bool restacked(void* connection, const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    if (!connection || !e || (e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(event);
    return p->atom == stackingAtom(static_cast<xcb_connection_t*>(connection));
}

std::optional<Report> read(const void* event) {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    if (!e || (e->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return std::nullopt;
    const auto* v = static_cast<const xcb_visibility_notify_event_t*>(event);
    // A partly covered window counts as not covered; only the fully obscured state sets the flag.
    return Report{v->window, v->state == XCB_VISIBILITY_FULLY_OBSCURED};
}

}  // namespace quavel::X11Visibility
