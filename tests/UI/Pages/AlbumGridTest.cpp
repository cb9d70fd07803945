// The album grid over the real library and player: its items and count,
// the grouping switch shared through the settings, clicks on tiles and on
// their play buttons, the tile's context menu reaching the player, the
// playlists and the listen-later list. Screenshots in both appearances.

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QMouseEvent>
#include <QTest>

#include "PagesHarness.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "support/ScopedLanguage.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// The language is a member, so it is Spanish before SetUp runs and for the whole test; the
// expected texts depend on it.
struct AlbumGridTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};

    std::unique_ptr<AlbumGridView> grid() {
        auto view = std::make_unique<AlbumGridView>(context(), library->albums(), QStringLiteral("Álbumes"));
        view->resize(900, 600);
        view->show();
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a
        // function that returns one. Tile positions and mouse events need the window on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    // The tile within its list item: the item's corner and width, but the height AlbumTilePainter
    // gives for that width, so clicks are aimed by the painter's own measure. In viewport
    // coordinates, and valid only until the next arrangement.
    static QRect tileRect(AlbumGridView& view, int row) {
        const QRect r = view.list().visualRect(view.model().index(row, 0));
        const int w = r.width();
        return QRect(r.topLeft(), QSize(w, AlbumTilePainter::height(w)));
    }
    // The tiles in the model's order, with " ×n" added to those that stand for several editions:
    // "Luz norte ×2" is one tile for two albums.
    static std::vector<std::string> titles(const AlbumGridModel& m) {
        std::vector<std::string> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out.push_back(m.item(r).album.title() + (m.item(r).count > 1 ? " ×" + std::to_string(m.item(r).count) : ""));
        return out;
    }
};

TEST_F(AlbumGridTest, ShowsTheLibraryAndRegroupsWithTheSharedSwitch) {
    auto view = grid();
    EXPECT_EQ(titles(view->model()), (std::vector<std::string>{"Mar de fondo", "Luz norte ×2"}));
    // The count is of every album, not of the tiles.
    EXPECT_EQ(view->countText(), "3 álbumes");
    EXPECT_EQ(view->model().index(1, 0).data(Qt::ToolTipRole).toString(), "2 ediciones de este disco");
    EXPECT_FALSE(view->model().index(0, 0).data(Qt::ToolTipRole).isValid());

    view->groupSwitch().click();
    // The click reaches the settings as well as this grid, which is how the other grid below
    // starts out ungrouped with three rows.
    EXPECT_EQ(settings.boolean("albums.groupEditions"), false);
    EXPECT_EQ(titles(view->model()),
              (std::vector<std::string>{"Mar de fondo", "Luz norte", "Luz norte (Remastered)"}));
    // Another grid follows the shared setting.
    AlbumGridView other(context(), library->albums(), QStringLiteral("Rock"));
    EXPECT_EQ(other.model().rowCount(), 3);
    // Now the change comes from the settings: an open grid must move its switch and regroup
    // without being touched.
    settings.set("albums.groupEditions", true);
    EXPECT_TRUE(other.groupSwitch().isChecked());
    EXPECT_EQ(other.model().rowCount(), 2);

    view->sortMenu().setCurrentIndex(view->sortMenu().findText("Año"));
    // The setting above switched this grid back to grouped too, so it is ungrouped again here; the
    // order by year has to survive the regrouping.
    view->groupSwitch().setChecked(false);
    EXPECT_EQ(titles(view->model()),
              (std::vector<std::string>{"Luz norte (Remastered)", "Luz norte", "Mar de fondo"}));
    EXPECT_EQ(view->sortMenu().count(), 5);
}

// Every row holds as many tiles as the grid has room for, also when the
// scroll bar comes with the rows the first arrangement made: the space left
// at the right of a full row is less than one more tile.
TEST_F(AlbumGridTest, ARowFillsTheWidthBesideTheScrollBar) {
    // Six more albums beside the two grouped tiles make eight, enough for a second row and so for
    // a scroll bar.
    for (int i = 0; i < 6; ++i)
        test::makeFlac(music + "/Varios/" + std::to_string(i) + "/01.flac",
                       {"TITLE=Uno", "ARTIST=Varios", "ALBUM=Disco " + std::to_string(i), "TRACKNUMBER=1"});
    library->rescan(true);
    ASSERT_TRUE(idle());
    // Widths at which four columns fit only while there is no scroll bar.
    for (int width = 780; width <= 812; width += 4) {
        // A new grid for each width, so that its first arrangement happens at that width and not
        // as a correction of the previous one.
        AlbumGridView view(context(), library->albums(), QStringLiteral("Álbumes"));
        view.resize(width, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Lets the scroll bar appear and the list arrange itself again before anything is
        // measured.
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const QRect first = tileRect(view, 0);
        int right = first.right();
        // Tiles of one row share their top, so the walk stops at the first tile of the second row
        // and leaves the right edge of the last tile in the first.
        for (int row = 1; row < view.model().rowCount() && tileRect(view, row).top() == first.top(); ++row)
            right = tileRect(view, row).right();
        // The viewport's width is without the scroll bar. With a viewport of 760 and a last column
        // of 755 the room is 5; a room as wide as a tile would mean a column is missing.
        const int room = view.list().viewport()->width() - right;
        EXPECT_LT(room, first.width()) << width;
    }
}

TEST_F(AlbumGridTest, AGridOfNoAlbumsShowsItsHeader) {
    AlbumGridView view(context(), {}, QStringLiteral("Jazz"));
    EXPECT_EQ(view.model().rowCount(), 0);
    EXPECT_EQ(view.countText(), "0 álbumes");
    const std::vector<Album> one{library->albums().front()};
    EXPECT_EQ(AlbumGridView(context(), one, QStringLiteral("Jazz")).countText(), "1 álbum");
    // Covers the Spanish of the fixture until the test ends; the grid built after it must use the
    // English singular.
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(AlbumGridView(context(), one, QStringLiteral("Jazz")).countText(), "1 album");
}

TEST_F(AlbumGridTest, ClicksOpenTheAlbumAndThePlayButtonPlaysIt) {
    auto view = grid();
    QWidget* viewport = view->list().viewport();
    const QRect first = tileRect(*view, 0);

    QTest::mouseMove(viewport, first.center());
    EXPECT_EQ(view->hoveredRow(), 0);
    // The centre of the tile lies outside its play button, so this click opens the album and
    // leaves the queue empty.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, first.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::get<Album>(opened[0]).title(), "Mar de fondo");
    EXPECT_TRUE(player->queue().empty());

    QTest::mouseClick(viewport, Qt::LeftButton, {}, AlbumTilePainter::playRect(first).center());
    // Still one: the play button takes its click for itself, and the album is not opened a second
    // time.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Ola", "Marea"}));
    EXPECT_EQ(playerHarness.engine->queue.size(), 2u);
}

TEST_F(AlbumGridTest, TheTileMenuReachesThePlayerThePlaylistsAndListenLater) {
    auto view = grid();
    // The row is looked up by the album's id, so the test does not depend on the sort order.
    const int row = view->model().rowOf(albumTitled("Mar de fondo").id());
    // Made without a parent, so the test owns the menu and has to delete it.
    std::unique_ptr<QMenu> menu(view->menuFor(row, nullptr));
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"Reproducir", "Reproducir a continuación",
                                                        "Añadir a la cola", "▸ Añadir a lista", "Iniciar radio", "—",
                                                        "Reproducir en aleatorio", "Escuchar más tarde"}));
    entry(*menu, "Añadir a la cola")->trigger();
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Ola", "Marea"}));

    QMenu* lists = entry(*menu, "Añadir a lista")->menu();
    entry(*lists, "Lista nueva")->trigger();
    // The second list from the same album must get a name of its own, so " 2" is added instead of
    // reusing or filling the first.
    entry(*lists, "Lista nueva")->trigger();
    ASSERT_EQ(playlists.lists().size(), 2u);
    EXPECT_EQ(playlists.lists()[0].name, "Mar de fondo");
    EXPECT_EQ(playlists.lists()[1].name, "Mar de fondo 2");
    EXPECT_EQ(playlists.lists()[0].paths.size(), 2u);

    entry(*menu, "Escuchar más tarde")->trigger();
    EXPECT_TRUE(later.contains(albumTitled("Mar de fondo").id()));
    // The menu is built anew because the entry's text is chosen when the menu is made: with the
    // album already saved it offers to remove it.
    std::unique_ptr<QMenu> again(view->menuFor(row, nullptr));
    entry(*again, "Quitar de «Escuchar más tarde»")->trigger();
    EXPECT_FALSE(later.contains(albumTitled("Mar de fondo").id()));
}

TEST_F(AlbumGridTest, Screenshots) {
    for (bool dark : {true, false}) {
        appearance(dark);
        auto view = grid();
        view->groupSwitch().setChecked(true);
        // The pointer rests on the second tile, the one of two editions, so the picture shows both
        // a hovered tile and a stacked one.
        QTest::mouseMove(view->list().viewport(), tileRect(*view, 1).center());
        QCoreApplication::processEvents();
        test::saveScreenshot(*view, dark ? "album-grid-dark" : "album-grid-light");
    }
    // Back to dark, since the appearance outlives the test.
    appearance(true);
}

}  // namespace
}  // namespace quavel
