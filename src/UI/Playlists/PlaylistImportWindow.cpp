/*
 * Keeps at most one import window through a guarded pointer: show creates it when there is none
 * and otherwise brings the existing one to the front.
 */
#include "UI/Playlists/PlaylistImportWindow.h"

#include <QPointer>

#include "UI/Kit/WindowFit.h"
#include "UI/Playlists/PlaylistImportView.h"

namespace quavel::PlaylistImportWindow {
namespace {

// QPointer turns null by itself when the window is destroyed, so the next show builds a new one.
QPointer<PlaylistImportView>& open() {
    static QPointer<PlaylistImportView> window;
    return window;
}

}  // namespace

// The arguments count only when a window is created; one already open keeps the session, store and
// stats it was made with.
QWidget* show(PlaylistImportSession& session, PlaylistStore& store, PlayStats& stats) {
    QPointer<PlaylistImportView>& window = open();
    if (!window) {
        window = new PlaylistImportView(session, store, stats);
        window->setAttribute(Qt::WA_DeleteOnClose);
        WindowFit::open(window, window->size());
        // Escape ends the dialog without a close event: it goes the same way.
        QObject::connect(window, &QDialog::finished, window, &QObject::deleteLater);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Null while no window exists.
QWidget* window() { return open().data(); }

}  // namespace quavel::PlaylistImportWindow
