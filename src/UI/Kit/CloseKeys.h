#pragma once
// The keys that close a window, as on every Linux desktop: Ctrl+W closes any
// window the way its close button does; Escape closes a secondary window when
// nothing inside it (a popup, a text field, an open cover) took the key.
// Main thread.

class QWidget;

namespace quavel::CloseKeys {

// `escape`: Escape closes the window too (secondary windows, not the main one).
void attach(QWidget* window, bool escape);

}  // namespace quavel::CloseKeys
