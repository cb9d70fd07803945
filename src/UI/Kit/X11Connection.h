#pragma once
// The toolkit's connection to the X server (an xcb_connection_t), for the
// platform layer's X calls; none on another window system. Main thread.

namespace quavel {

void* x11Connection();

}  // namespace quavel
