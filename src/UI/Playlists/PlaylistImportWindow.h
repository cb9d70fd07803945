#pragma once
// The one import review window of the process: made on demand over the
// session, brought forward when it is open already, and dropped when it
// closes (closing leaves the session, and any reading, as they are).
// Main thread.

class QWidget;

namespace quavel {

class PlaylistImportSession;
class PlaylistStore;
class PlayStats;

namespace PlaylistImportWindow {

// Opens the window, or raises the open one; returns it.
QWidget* show(PlaylistImportSession& session, PlaylistStore& store, PlayStats& stats);
// The open window, null when none is open.
QWidget* window();

}  // namespace PlaylistImportWindow
}  // namespace quavel
