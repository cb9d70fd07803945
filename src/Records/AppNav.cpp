/*
 * Gives sidebar items and artist references their equality and hash, and keeps the navigation
 * requests that pages and the main window exchange. Each setter stores first and emits after, so a
 * directly connected slot already reads the new value.
 */
#include "Records/AppNav.h"

#include "Records/CanonicalText.h"

namespace quavel {

SidebarItem SidebarItem::smart(SmartList list) {
    SidebarItem item(Kind::smart);
    item.smart_ = list;
    return item;
}

SidebarItem SidebarItem::playlist(const Uuid& id) {
    SidebarItem item(Kind::playlist);
    item.playlist_ = id;
    return item;
}

std::optional<SmartList> SidebarItem::smartList() const {
    // smart_ holds a default even in other kinds, so the kind decides whether it means anything.
    return kind_ == Kind::smart ? std::optional<SmartList>(smart_) : std::nullopt;
}

std::optional<Uuid> SidebarItem::playlistId() const {
    return kind_ == Kind::playlist ? std::optional<Uuid>(playlist_) : std::nullopt;
}

bool SidebarItem::operator==(const SidebarItem& o) const {
    if (kind_ != o.kind_) return false;
    if (kind_ == Kind::smart) return smart_ == o.smart_;
    if (kind_ == Kind::playlist) return playlist_ == o.playlist_;
    return true;
}

size_t SidebarItem::hash() const {
    // Mixes in only the payload that equality compares for that kind, so equal items hash alike.
    size_t h = static_cast<size_t>(kind_);
    if (kind_ == Kind::smart) canonical::combine(h, std::hash<std::string_view>{}(rawValue(smart_)));
    if (kind_ == Kind::playlist) canonical::combine(h, std::hash<Uuid>{}(playlist_));
    return h;
}

bool ArtistRef::operator==(const ArtistRef& o) const { return canonical::equal(name, o.name); }

size_t ArtistRef::hash() const { return canonical::hash(name); }

AppNav& AppNav::shared() {
    // Never destroyed: it outlives every view, and QObjects must not be
    // destroyed after the application object is gone.
    static AppNav* nav = new AppNav;
    return *nav;
}

AppNav::AppNav(QObject* parent) : QObject(parent) {}

void AppNav::setRequest(std::optional<SidebarItem> item) {
    request_ = std::move(item);
    // Resetting the request emits again, so slots must expect an empty one.
    emit requestChanged();
}

void AppNav::setSelectedAlbum(std::optional<Album> album) {
    selectedAlbum_ = std::move(album);
    emit selectedAlbumChanged();
}

void AppNav::albumPageLeft(const std::string& albumId) {
    // Compared by id alone, since Album equality would also want the same track count.
    if (selectedAlbum_ && selectedAlbum_->id() == albumId) setSelectedAlbum(std::nullopt);
}

void AppNav::setOpenAlbum(std::optional<Album> album) {
    openAlbum_ = std::move(album);
    emit openAlbumChanged();
}

}  // namespace quavel
