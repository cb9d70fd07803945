#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Library/ArtistTracks.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// One album of `artist` in its own folder, `tracks` long; `art` marks the
// tracks with a picture of their own, `folderCover` puts a picture file beside
// them; `guest` sings its first track.
Album album(const std::string& title, const std::string& artist, int tracks, std::vector<int> art = {},
            bool folderCover = false, const std::string& guest = "") {
    const std::string folder = test::makeTempDir("album");
    if (folderCover) std::ofstream(folder + "/Folder.JPG") << "jpeg";
    std::ofstream(folder + "/notes.txt") << "no picture";
    std::vector<Track> list;
    for (int i = 1; i <= tracks; ++i) {
        Track t;
        t.id = int64_t(list.size()) + 1;
        t.path = folder + "/" + std::to_string(i) + ".flac";
        t.title = title + " " + std::to_string(i);
        t.artist = i == 1 && !guest.empty() ? guest : artist;
        t.album = title;
        t.trackNo = i;
        t.hasArt = std::find(art.begin(), art.end(), i) != art.end();
        list.push_back(t);
    }
    return Album(title, title, artist, 2000, std::move(list));
}

TEST(ArtistTracks, PictureComesFromTheFirstAlbumWithACover) {
    struct Case {
        const char* name;
        std::vector<Album> albums;
        std::string title;  // of the chosen track; "" for none
    };
    const Case cases[] = {
        {"FirstWithoutCoverSecondWithFolderPicture",
         {album("Uno", "Ana", 2), album("Dos", "Ana", 2, {}, true)}, "Dos 1"},
        {"FirstWithoutCoverSecondWithAnEmbeddedPicture",
         {album("Uno", "Ana", 2), album("Dos", "Ana", 3, {2})}, "Dos 2"},
        {"FirstHasACover", {album("Uno", "Ana", 2, {}, true), album("Dos", "Ana", 2, {1})}, "Uno 1"},
        {"NoCoverAnywhereTakesTheFirstAlbum", {album("Uno", "Ana", 2), album("Dos", "Ana", 2)}, "Uno 1"},
        // Their own album without a cover still comes before a guest spot with one.
        {"OwnAlbumBeforeGuestSpot", {album("Otro", "Bea", 2, {1}), album("Uno", "Ana", 1)}, "Uno 1"},
        {"GuestSpotsByCover",
         {album("Otro", "Varios", 2, {2}, false, "Ana"), album("Mas", "Varios", 2, {}, true, "Ana")}, "Mas 1"},
        {"GuestSpotWithoutCover", {album("Otro", "Varios", 2, {2}, false, "Ana")}, "Otro 1"},
        {"NoTrackOfTheirs", {album("Otro", "Bea", 2, {1})}, ""},
    };
    for (const Case& c : cases) {
        const auto track = ArtistTracks::picture("ana", c.albums);
        EXPECT_EQ(track ? track->title : "", c.title) << c.name;
    }
}

}  // namespace
}  // namespace quavel
