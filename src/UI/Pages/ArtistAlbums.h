#pragma once
// The artist page's two album lists: the artist's albums in the library as
// everywhere (Library::albumsBy: their own and those they appear on, letter
// case and accents aside), by year; and the albums on which the credits index
// names the person without them being among the first, by year and then
// title (code-point order), each with the person's roles there. The lists are
// kept per library and credits-index revision, so drawing the page again
// costs nothing. Main thread (the pure function: any thread).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Library/CreditIndex.h"
#include "Records/Album.h"

namespace quavel {

class Library;

class ArtistAlbums {
public:
    using Appearance = std::pair<Album, std::vector<std::string>>;

    // The entry's albums that are not among `own`, by year then title; ids
    // the library no longer has are skipped. Equal year and title keep the id order.
    static std::vector<Appearance> appearsOn(const std::optional<CreditIndex::Entry>& entry,
                                             const std::vector<Album>& albums, const std::vector<Album>& own);

    ArtistAlbums(std::string name, std::optional<std::string> mbid);

    // Works the lists out again only when a revision moved (or the first time).
    // True when they were worked out.
    bool update(const Library& library, const CreditIndex& index, int64_t indexRevision);
    const std::string& folded() const { return folded_; }
    const std::vector<Album>& own() const { return own_; }
    const std::vector<Appearance>& appearsOn() const { return appearsOn_; }
    const std::optional<CreditIndex::Entry>& entry() const { return entry_; }
    // The artist's tracks, album after album: every track of an album that is
    // theirs, and their own tracks of an album they appear on.
    const std::vector<Track>& tracks() const { return tracks_; }

private:
    std::string name_;
    std::optional<std::string> mbid_;
    std::string folded_;
    std::optional<std::pair<int64_t, int64_t>> listsAt_;
    std::vector<Album> own_;
    std::vector<Track> tracks_;
    std::vector<Appearance> appearsOn_;
    std::optional<CreditIndex::Entry> entry_;
};

}  // namespace quavel
