#pragma once
// Tests of what only a display does (a drag and drop, a window covering
// another): the widget tests run on Qt's offscreen platform, which ends every
// drag at once and never covers a window. There such a test runs again, alone,
// in a child of its own program on xcb, on a `PrivateDisplay` in namespaces of
// the child's own (with its window manager when asked: where focus and
// activation matter), and takes the child's result; on a display it runs as it
// stands.

namespace quavel::test {

// Whether the calling test runs its body here (the platform is a display's).
// Otherwise the current test has run in the child: its failure, or a child that
// skipped, fails it; a missing Xvfb, xdotool, openbox or unshare skips it, and fails it under CI.
//     if (!test::onADisplay()) return;
bool onADisplay(bool windowManager = false);

}  // namespace quavel::test
