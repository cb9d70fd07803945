#pragma once
// The playlists' file commands: importing playlist files and spreadsheets
// into the import window, and exporting one playlist as an M3U8 file. Both
// ask with a file dialog and return once it closes; the import's reading goes
// on afterwards. Nothing is reported in a dialog: an unreadable file shows in
// the import window, and a failed export leaves no trace (the write is atomic,
// so a file already at the chosen place stays as it was). Main thread.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/Uuid.h"
#include "Stores/PlaylistStore.h"

class QWidget;

namespace quavel {

class Library;
class PlayStats;
class PlaylistImportSession;
class PlaylistImporter;

namespace PlaylistFiles {

// The file extensions the import offers, in order.
inline constexpr const char* kImportExtensions[] = {"m3u", "m3u8", "xlsx", "csv", "tsv", "txt"};

struct Picker {
    // The files chosen to import, in the dialog's order; empty when cancelled.
    std::function<std::vector<std::string>(QWidget* parent)> chooseImport;
    // Where to save a playlist, given the suggested file name; none when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const QString& suggestedName)> chooseExport;
};

// Qt's own file dialogs.
Picker dialogPicker();

// What the commands act on; the process's shared ones unless given.
struct Services {
    Picker picker = dialogPicker();
    PlaylistStore* store = nullptr;            // PlaylistStore::shared()
    PlayStats* stats = nullptr;                // PlayStats::shared()
    PlaylistImportSession* session = nullptr;  // PlaylistImportSession::shared()
    PlaylistImporter* importer = nullptr;      // PlaylistImporter::shared()
    QWidget* parent = nullptr;                 // the dialogs' parent
};

// Asks for playlist files; when some are chosen, starts a new import of them
// (which replaces the import window's contents) and opens the import window.
// A null library matches nothing.
void importFiles(Library* library, const Services& services = {});

// Asks where to save the playlist with this id (suggesting its name with
// ".m3u8") and writes its M3U8 text there. An id without a playlist does nothing.
void exportList(const Uuid& id, Library* library, const Services& services = {});

// The file name suggested for a playlist: its name with ".m3u8", a slash
// (which would name a folder) written as a dash.
QString suggestedName(const std::string& playlistName);

// The library's look-up by path (nothing for a null library).
TrackLookup lookup(Library* library);

}  // namespace PlaylistFiles
}  // namespace quavel
