// The shell and the radio on the real Library: the real scanner and tag
// reader, and databases in the test's home.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "App/DefaultAppServices.h"
#include "App/LibraryLink.h"
#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Library/LibraryFixtures.h"
#include "OwnLibrary.h"
#include "Player/Radio.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// The shell's library calls reach the real Library, and the radio reads its tracks.
TEST(LibraryLinkTest, ForwardsToTheLibrary) {
    Library model;
    LibraryLink link(model);
    EXPECT_EQ(link.model(), &model);
    EXPECT_EQ(link.source(), &link);
    EXPECT_FALSE(link.remoteName().has_value());
    const std::string folder = test::makeTempDir("music");
    link.addFolder(folder);
    ASSERT_EQ(model.folders().size(), 1u);
    EXPECT_EQ(model.folders().front(), folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isScanning(); }, 10000));
    ASSERT_NE(link.tracks(), nullptr);
    EXPECT_TRUE(link.tracks()->empty());
    EXPECT_TRUE(link.albums().empty());
}

using test::makeSettledFlac;
using test::OwnLibrary;

bool settled(const Library& library, size_t tracks) {
    return !library.isScanning() && library.tracks().size() == tracks;
}

TEST(LibraryLinkTest, AFolderAddedFromTheShellFillsTheLibraryAndTheRadioPicksFromIt) {
    const std::string music = test::makeTempDir("music");
    makeSettledFlac(music + "/Lejos/01.flac", {"TITLE=Uno", "ARTIST=Ana", "ALBUM=Lejos", "GENRE=Jazz"});
    makeSettledFlac(music + "/Cerca/01.flac", {"TITLE=Dos", "ARTIST=Ana", "ALBUM=Cerca", "GENRE=Jazz"});
    makeSettledFlac(music + "/Alto/01.flac", {"TITLE=Tres", "ARTIST=Ana", "ALBUM=Alto", "GENRE=Jazz"});

    OwnLibrary own;
    Library& library = own.library;
    LibraryLink link(library);

    link.addFolder(music + "/");
    EXPECT_EQ(library.folders(), std::vector<std::string>{music});
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(library, 3); }, 20000));
    ASSERT_EQ(link.tracks()->size(), 3u);
    EXPECT_EQ(link.albums().size(), 3u);
    EXPECT_EQ(&link.albums(), &library.albums());  // read live, not copied

    // A forced rescan from the menu reaches the library and finds the same files.
    const int64_t revision = library.revision();
    link.rescan(true);
    EXPECT_TRUE(library.isScanning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.isScanning() && library.revision() > revision; }, 20000));
    EXPECT_EQ(link.tracks()->size(), 3u);

    // The start-up wiring hands the link to the radio, which picks from the
    // library: the two other albums of the seed's artist.
    DefaultAppServices services;
    services.linkRadio(link);
    const Track seed = *library.track(music + "/Lejos/01.flac");
    auto picks = Radio::shared().pick(4, {seed}, {seed.path});
    Radio::shared().setLibrary(nullptr);
    std::vector<std::string> titles;
    for (const Track& t : picks) titles.push_back(t.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Dos", "Tres"}));
}

TEST(LibraryLinkTest, WhileAnotherComputersLibraryIsShownAddedFoldersAreIgnored) {
    const std::string music = test::makeTempDir("music");
    makeSettledFlac(music + "/01.flac", {"TITLE=Uno"});
    OwnLibrary own;
    Library& library = own.library;
    LibraryLink link(library);
    library.useRemote("Estudio");
    EXPECT_EQ(link.remoteName(), "Estudio");

    link.addFolder(music);  // refused on the spot: no folder stored, no scan started
    EXPECT_TRUE(library.folders().empty());
    EXPECT_FALSE(library.isScanning());
    EXPECT_TRUE(link.tracks()->empty());

    // Back to this computer's library: the folder can be added now.
    library.useRemote(std::nullopt);
    link.addFolder(music);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(library, 1); }, 20000));
}

}  // namespace
}  // namespace quavel
