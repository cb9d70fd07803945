/*
 * Builds the page widget for a sidebar section or for a single genre. The album grids and track
 * tables are filled at once from a library query, and a lambda tied to the library's change signal
 * then runs the same query again and hands the view its new result. The other views get the page
 * context and are not wired to the library here.
 */
#include "UI/Pages/LibraryPages.h"

#include "Library/Genres.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Records/SmartList.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/ArtistsView.h"
#include "UI/Pages/DuplicatesView.h"
#include "UI/Pages/FoldersView.h"
#include "UI/Pages/HomeView.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/RatesView.h"
#include "UI/Pages/TrackTableView.h"
#include "UI/Tags/ReviewView.h"

namespace quavel::LibraryPages {
namespace {

// The view is the connection's context object, so Qt drops the connection when the view is
// destroyed and the captured pointer is not used after that. The lambda holds its own copies of
// the search text and the smart list, because it runs long after this call has returned.
QWidget* trackTable(const PageContext& c, const std::string& search, std::optional<SmartList> smart,
                    const QString& title, QWidget* parent) {
    Library* lib = c.library;
    auto* view = new TrackTableView(c, lib->filteredTracks(search, smart), title, parent);
    QObject::connect(lib, &Library::tracksChanged, view,
                     [view, lib, search, smart] { view->setTracks(lib->filteredTracks(search, smart)); });
    return view;
}

}  // namespace

bool searches(const SidebarItem& item) {
    using K = SidebarItem::Kind;
    const K kind = item.kind();
    return kind == K::albums || kind == K::artists || kind == K::tracks || kind == K::smart;
}

// The search text reaches the same four kinds that searches() names, so the two must change
// together. The albums, tracks and smart list pages keep the text they were built with: a new
// search needs a new page.
QWidget* make(const SidebarItem& item, const PageContext& c, const std::string& search, QWidget* parent) {
    using K = SidebarItem::Kind;
    Library* lib = c.library;
    switch (item.kind()) {
        case K::home: {
            HomeView::Sources sources;
            // These are addresses of the player's own objects, so the player must outlive whatever
            // keeps them.
            sources.stats = &c.player->stats();
            sources.log = &c.player->listeningLog();
            return new HomeView(c, sources, parent);
        }
        case K::albums: {
            auto* view = new AlbumGridView(c, lib->filteredAlbums(search), PageLook::loc("Álbumes"), parent);
            QObject::connect(lib, &Library::albumsChanged, view,
                             [view, lib, search] { view->setAlbums(lib->filteredAlbums(search)); });
            return view;
        }
        case K::artists: return new ArtistsView(c, search, parent);
        case K::tracks: return trackTable(c, search, std::nullopt, PageLook::loc("Pistas"), parent);
        case K::smart:
            // An item of this kind must carry a smart list, since the title is taken by
            // dereferencing it.
            return trackTable(c, search, item.smartList(),
                              QString::fromStdString(smartListTitle(*item.smartList())), parent);
        case K::duplicates: return new DuplicatesView(c, parent);
        case K::rates: return new RatesView(c, parent);
        case K::folders: return new FoldersView(c, parent);
        case K::review: return new ReviewView(c, parent);
        default: return nullptr;
    }
}

// The query goes by name each time, so the page stays open when the genre's albums change and is
// simply handed the new result.
QWidget* genre(const std::string& name, const PageContext& c, QWidget* parent) {
    Library* lib = c.library;
    auto* view = new AlbumGridView(c, Genres::albumsOf(lib->albums(), name), QString::fromStdString(name), parent);
    QObject::connect(lib, &Library::albumsChanged, view,
                     [view, lib, name] { view->setAlbums(Genres::albumsOf(lib->albums(), name)); });
    return view;
}

}  // namespace quavel::LibraryPages
