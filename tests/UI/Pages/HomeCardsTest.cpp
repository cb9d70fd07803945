// The home page's album cards and listen-later shelf over the real library,
// player and listen-later list.

#include <QEnterEvent>
#include <QTest>

#include "PagesHarness.h"
#include "UI/Pages/HomeAlbumCard.h"
#include "UI/Pages/ListenLaterCard.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Checks the album cards and the listen-later shelf against the harness's real library, player and
// listen-later list. Tests toggle keys in the list and read back what the shelf shows, or click a
// card and look at the two places a click can end up: the opened pages and the player's queue.
// Texts are compared in Spanish.
struct HomeCardsTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
};

TEST_F(HomeCardsTest, SavedAlbumsNewestFirstMissingOnesSkipped) {
    const auto& albums = library->albums();
    const auto ids = [](const std::vector<Album>& list) {
        std::vector<std::string> out;
        for (const Album& a : list) out.push_back(a.id());
        return out;
    };
    // The result follows the order of the keys, not the library's: album 2 comes before album 0,
    // and "gone" matches no album.
    EXPECT_EQ(ids(ListenLaterCard::savedAlbums({albums[2].id(), "gone", albums[0].id()}, albums)),
              (std::vector<std::string>{albums[2].id(), albums[0].id()}));
    EXPECT_TRUE(ListenLaterCard::savedAlbums({"gone"}, albums).empty());
    EXPECT_EQ(ListenLaterCard::caption(albums[0]), QString::number(albums[0].year()));
    // A year of 0 gives a single space, not "0" or an empty text.
    EXPECT_EQ(ListenLaterCard::caption(Album("x", "x", "y", 0, std::vector<Track>{})), " ");
}

TEST_F(HomeCardsTest, TheShelfFollowsTheList) {
    ListenLaterCard shelf(context());
    EXPECT_TRUE(shelf.showsEmptyState());
    later.toggle("gone");
    EXPECT_TRUE(shelf.showsEmptyState());
    later.toggle(albumTitled("Mar de fondo"));
    later.toggle(albumTitled("Luz norte"));
    // The list now holds three keys, but "gone" has no album; the last one toggled comes first.
    ASSERT_EQ(shelf.shown().size(), 2u);
    EXPECT_EQ(shelf.shown()[0].title(), "Luz norte");
    EXPECT_FALSE(shelf.showsEmptyState());
    later.toggle(albumTitled("Luz norte"));
    EXPECT_EQ(shelf.shown().size(), 1u);
    EXPECT_EQ(later.keys().back(), "gone");  // kept, though not shown
    later.toggle(albumTitled("Luz norte"));
    // The second pass toggles both albums off, so only "gone" remains and the empty state is
    // pictured.
    for (bool withAlbums : {true, false}) {
        if (!withAlbums) {
            later.toggle(albumTitled("Luz norte"));
            later.toggle(albumTitled("Mar de fondo"));
        }
        QCoreApplication::processEvents();
        shelf.resize(900, shelf.sizeHint().height());
        test::saveScreenshot(shelf, withAlbums ? "listen-later-shelf" : "listen-later-empty");
    }
}

TEST_F(HomeCardsTest, ACardOpensItsAlbumAndItsPlayButtonPlaysIt) {
    const Album& album = albumTitled("Mar de fondo");
    HomeAlbumCard card(context(), album, "1999", 190);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.countText(), "♪ 2");
    // Ten pixels above the bottom edge the click misses the play button, so it opens the album and
    // queues nothing.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() / 2, card.height() - 10));
    EXPECT_TRUE(player->queue().empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::get<Album>(opened[0]).title(), "Mar de fondo");

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.hovered());
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.playRect().center());
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Ola", "Marea"}));
    // Still one: the click on the play button did not also open the album.
    EXPECT_EQ(opened.size(), 1u);
    test::saveScreenshot(card, "home-album-card-hover");
}

}  // namespace
}  // namespace quavel
