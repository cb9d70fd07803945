/*
 * Offers the given tracks to a new playlist or to an existing one. The entries are built from the
 * store at construction and again before each showing, so lists added or renamed in between
 * appear.
 */
#include "UI/Playlists/AddToPlaylistMenu.h"

#include <filesystem>
#include <set>

#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"

namespace quavel {
namespace {

QString tr8(const std::string& s) { return QString::fromStdString(s); }

std::string albumName(const Track& t) {
    if (!t.album.empty()) return t.album;
    // Without an album tag the folder's name stands in: "/music/Blue/01.flac" gives "Blue".
    return std::filesystem::path(t.path).parent_path().filename().string();
}

}  // namespace

AddToPlaylistMenu::AddToPlaylistMenu(PlaylistStore& store, std::vector<Track> tracks, QWidget* parent)
    : QMenu(tr8(Loc::translate("Añadir a lista")), parent), store_(store), tracks_(std::move(tracks)) {
    setObjectName(QStringLiteral("addToPlaylist"));
    connect(this, &QMenu::aboutToShow, this, &AddToPlaylistMenu::refresh);
    refresh();
}

std::string AddToPlaylistMenu::newListName(const std::vector<Track>& tracks) {
    std::set<std::string> names;
    for (const Track& t : tracks) names.insert(albumName(t));
    // The set drops duplicates, so one shared album names the list; several albums, or no tracks,
    // give the generic name.
    return names.size() == 1 ? *names.begin() : Loc::translate("Lista nueva");
}

void AddToPlaylistMenu::refresh() {
    clear();
    addAction(tr8(Loc::translate("Lista nueva")), this, [this] {
        std::vector<std::string> paths;
        paths.reserve(tracks_.size());
        for (const Track& t : tracks_) paths.push_back(t.path);
        store_.create(newListName(tracks_), std::move(paths));
    });
    if (!store_.lists().empty()) addSeparator();
    for (const Playlist& list : store_.lists())
        addAction(tr8(list.name), this, [this, id = list.id] { store_.add(tracks_, id); });
}

}  // namespace quavel
