#pragma once
// Navigation values of the main window and the shared request model through
// which pages elsewhere ask it to change section or open an album page.
// No widgets: the main window and the pages watch AppNav's signals.

#include <QObject>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Records/Album.h"
#include "Records/RawEnum.h"
#include "Records/SmartList.h"
#include "Records/Uuid.h"

namespace quavel {

// One section of the main window. Equal when of the same kind and, for smart
// lists and playlists, with the same list or playlist id (a renamed playlist
// keeps its item).
class SidebarItem {
public:
    enum class Kind { home, albums, artists, tracks, smart, playlist, duplicates, rates, folders, review };

    // A section without payload (for smart/playlist use the factories below).
    explicit SidebarItem(Kind kind) : kind_(kind) {}
    static SidebarItem smart(SmartList list);
    static SidebarItem playlist(const Uuid& id);

    Kind kind() const { return kind_; }
    // Set for smart only.
    std::optional<SmartList> smartList() const;
    // Set for playlist only.
    std::optional<Uuid> playlistId() const;

    bool operator==(const SidebarItem& other) const;
    size_t hash() const;

private:
    Kind kind_;
    SmartList smart_ = SmartList::favorites;
    Uuid playlist_;
};

// The tabs of the main window's inspector; raw values match exactly.
enum class InspectorTab { signal, dsp, queue };

template <>
struct RawValues<InspectorTab> {
    static constexpr std::array<std::pair<InspectorTab, std::string_view>, 3> cases{{
        {InspectorTab::signal, "Señal"},
        {InspectorTab::dsp, "DSP"},
        {InspectorTab::queue, "Cola"},
    }};
};

// Opens an artist page by name.
struct ArtistRef {
    std::string name;
    bool operator==(const ArtistRef& other) const;
    size_t hash() const;
};

// The process's navigation requests. Main thread only. Every assignment is
// announced, also of a value equal to the current one: each is a request of
// its own. Nothing is saved; all three start empty.
class AppNav : public QObject {
    Q_OBJECT
public:
    // The one instance of the process, made on first use and kept until exit.
    static AppNav& shared();
    explicit AppNav(QObject* parent = nullptr);

    // A pending request to show a section; the main window resets it when done.
    const std::optional<SidebarItem>& request() const { return request_; }
    void setRequest(std::optional<SidebarItem> item);

    // The album of the album page most recently brought on screen, while shown.
    const std::optional<Album>& selectedAlbum() const { return selectedAlbum_; }
    void setSelectedAlbum(std::optional<Album> album);
    // An album page left the screen: forgets the selected album only if it is
    // still that page's (a page that came on screen meanwhile keeps its album).
    void albumPageLeft(const std::string& albumId);

    // A pending request to show an album's page; the main window resets it when done.
    const std::optional<Album>& openAlbum() const { return openAlbum_; }
    void setOpenAlbum(std::optional<Album> album);

signals:
    void requestChanged();
    void selectedAlbumChanged();
    void openAlbumChanged();

private:
    std::optional<SidebarItem> request_;
    std::optional<Album> selectedAlbum_;
    std::optional<Album> openAlbum_;
};

}  // namespace quavel

template <>
struct std::hash<quavel::SidebarItem> {
    size_t operator()(const quavel::SidebarItem& item) const { return item.hash(); }
};

template <>
struct std::hash<quavel::ArtistRef> {
    size_t operator()(const quavel::ArtistRef& ref) const { return ref.hash(); }
};
