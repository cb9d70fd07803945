// The main window's sections show the library screens over the real
// library: each section builds its screen, a tile opens the album page, and
// a library change reaches the shown grid without rebuilding the page.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QListWidgetItem>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "MainContentModels.h"
#include "PageServices.h"
#include "PagesHarness.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Look.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/TrackTableModel.h"
#include "UI/Pages/TrackTableView.h"
#include "UI/Playlists/PlaylistView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/Sidebar.h"
#include "UI/Shell/ShellFakes.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

// The view made by `content` gets plain pointers to these members and to the harness's. As fixture
// members they outlive a view held by a test body.
struct SectionPagesTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    test::FakeShellLibrary shell;
    test::PageServices services;
    AppNav nav;

    // Gives a view that is already on screen, since the tests measure, click and grab what is laid
    // out. The wait uses EXPECT because ASSERT can't be used in a function that returns a value.
    std::unique_ptr<ContentView> content() {
        auto view = std::make_unique<ContentView>(test::mainContentModels(*this, services, shell, nav));
        view->resize(1100, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

// The page is read straight after the selection is set, with no turn of the event loop between, so
// the switch has to happen within `set`.
TEST_F(SectionPagesTest, EachSectionBuildsItsScreen) {
    auto view = content();
    const struct {
        SidebarItem item;
        const char* page;
    } rows[] = {
        {SidebarItem(K::albums), "AlbumGridView"},     {SidebarItem(K::artists), "ArtistsView"},
        {SidebarItem(K::tracks), "TrackTableView"},    {SidebarItem::smart(SmartList::cdQuality), "TrackTableView"},
        {SidebarItem(K::duplicates), "DuplicatesView"}, {SidebarItem(K::rates), "RatesView"},
        {SidebarItem(K::folders), "FoldersView"},
    };
    for (const auto& r : rows) {
        view->selection().set(r.item);
        EXPECT_EQ(view->page()->objectName(), QString::fromLatin1(r.page));
    }
    view->selection().set(SidebarItem::smart(SmartList::cdQuality));
    // The harness writes 2 + 1 + 1 tracks, and all four belong in this list.
    EXPECT_EQ(static_cast<TrackTableView*>(view->page())->model().rowCount(), 4);
    // Only the track titled Marea matches; its album, Mar de fondo, shares just the first letters,
    // so the other track on it stays out.
    view->search().set("Marea");
    view->selection().set(SidebarItem(K::tracks));
    EXPECT_EQ(static_cast<TrackTableView*>(view->page())->model().rowCount(), 1);
}

// The colour of the opaque middle of a symbol as the icon draws it now.
QColor symbolColour(const QIcon& icon, QIcon::Mode mode) {
    // At a ratio of 2 this asks for up to 32 × 32 device pixels, which leaves a thin symbol more
    // pixels untouched by edge smoothing.
    const QImage image = icon.pixmap(QSize(16, 16), 2.0, mode).toImage();
    QColor most(Qt::transparent);
    // The comparison is strict, so the first of equally opaque pixels wins. An icon that draws
    // nothing leaves the starting value, which ends up as black.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > most.alpha()) most = image.pixelColor(x, y);
    most.setAlpha(255);
    return most;
}

// The symbols of the window and of its pages take the other appearance's
// colours when it changes, as their text and backgrounds do, without being built again.
// On a page as narrow as the main window's least width leaves it, a heading
// keeps its words: the buttons beside it go on a line below, all inside the page.
TEST_F(SectionPagesTest, AHeadingKeepsItsRoomOnANarrowPage) {
    auto view = content();
    view->resize(470, 600);
    const Uuid list = playlists.create("Carretera de noche", {library->tracks().front().path}).id;
    std::unique_ptr<PlaylistView> playlist;
    // Each entry brings up its page and returns it. The comma makes the selection take effect
    // before the page is read, so the new page is returned.
    const std::vector<std::function<QWidget*()>> pages{
        [&] { return view->selection().set(SidebarItem(K::albums)), view->page(); },
        [&] { return view->selection().set(SidebarItem(K::tracks)), view->page(); },
        [&] {
            playlist = std::make_unique<PlaylistView>(context(), list);
            // The playlist page stands outside the window, so it borrows the size of the page
            // shown there, the tracks page from the entry before. The order of the entries
            // therefore counts.
            playlist->resize(view->page()->size());
            playlist->show();
            return playlist.get();
        },
    };
    for (const auto& show : pages) {
        QWidget* page = show();
        // One layout pass can post events that lead to another, so several short rounds run before
        // anything is measured.
        for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::string name = page->objectName().toStdString();
        auto* heading = page->findChild<FittedTitle*>(QStringLiteral("pageHeading"));
        ASSERT_NE(heading, nullptr) << name;
        EXPECT_FALSE(heading->isCut()) << name << ": " << heading->text().toStdString();
        const QRect title(heading->mapTo(page, QPoint()), heading->size());
        for (auto* button : page->findChildren<QAbstractButton*>()) {
            // Only buttons sharing the heading's parent compete with it for room; those elsewhere
            // on the page are passed over.
            if (!button->isVisible() || button->parentWidget() != heading->parentWidget()) continue;
            // Button and heading are both mapped to the page's coordinates, without which the two
            // rectangles couldn't be compared.
            const QRect r(button->mapTo(page, QPoint()), button->size());
            EXPECT_TRUE(page->rect().contains(r)) << name << ": " << button->text().toStdString();
            EXPECT_FALSE(r.intersects(title)) << name << ": " << button->text().toStdString();
        }
    }
}

// Everything is built in dark, then the same widgets are asked for their icons in light and in
// dark again.
TEST_F(SectionPagesTest, SymbolsFollowAChangeOfAppearance) {
    const auto appear = [](bool dark) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
    };
    appear(true);
    auto view = content();
    view->drawer().set(DrawerTab::artist);
    // Matches the accessible name too, for buttons that show only a symbol. The labels looked up
    // are Spanish, as the fixture sets the language.
    const auto button = [](QWidget* in, const QString& text) -> QAbstractButton* {
        for (auto* b : in->findChildren<QAbstractButton*>())
            if (b->text() == text || b->accessibleName() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    };
    view->selection().set(SidebarItem(K::tracks));
    QAbstractButton* playAll = button(view->page(), QStringLiteral("Reproducir todo"));
    ASSERT_TRUE(playAll);
    // The pair is captured by value because the returned function outlives this call.
    const auto colour = [](const ThemeColor& pair) { return [pair](bool dark) { return Theme::dyn(pair, dark); }; };
    const auto highlighted = [](bool dark) { return Theme::palette(dark).color(QPalette::HighlightedText); };
    // Icon and expected colour are functions, not values, so that both are worked out again after
    // each change of appearance.
    struct Part {
        const char* what;
        std::function<QIcon()> icon;  // as the part shows it now
        QIcon::Mode mode;
        std::function<QColor(bool)> colour;
    };
    // Each built in dark.
    const Part parts[] = {
        {"back", [&] { return view->findChild<QAction*>(QStringLiteral("back"))->icon(); }, QIcon::Normal,
         colour(ThemePalette::text)},
        {"signal path", [&] { return button(view.get(), QStringLiteral("Ruta de señal"))->icon(); }, QIcon::Normal,
         colour(ThemePalette::text)},
        {"sidebar row", [&] { return view->sidebar().item(2)->icon(); }, QIcon::Normal, colour(ThemePalette::accent)},
        {"selected sidebar row", [&] { return view->sidebar().currentItem()->icon(); }, QIcon::Selected, highlighted},
        {"new playlist", [&] { return view->findChild<QToolButton*>(QStringLiteral("playlistsAdd"))->icon(); },
         QIcon::Normal, colour(ThemePalette::muted)},
        {"close the drawer", [&] { return button(view->infoDrawer(), QStringLiteral("Cerrar"))->icon(); },
         QIcon::Normal, colour(ThemePalette::muted)},
        {"play all", [&] { return playAll->icon(); }, QIcon::Normal, colour(ThemePalette::text)},
    };
    // Light comes first because it is the real change from how the parts were built; dark then
    // checks the way back.
    for (const bool dark : {false, true}) {
        appear(dark);
        for (const Part& part : parts)
            EXPECT_EQ(symbolColour(part.icon(), part.mode).name().toStdString(), part.colour(dark).name().toStdString())
                << part.what << (dark ? " in dark" : " in light");
    }
    appear(true);
}

// The information drawer and each of its panes, built in one appearance,
// take the other's look when it changes.
TEST_F(SectionPagesTest, TheInformationDrawerFollowsAChangeOfAppearance) {
    const auto appear = [](bool dark) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
    };
    auto view = content();
    // A track is set playing first, so that the drawer's panes have an artist, an album and a song
    // to be about.
    player->play({library->albums().front().tracks().front()}, 0);
    playerHarness.tick(test::PlayerHarness::playing(0, 0));
    for (const bool built : {true, false}) {
        appear(built);
        // The drawer is closed before the tabs are opened, so each round starts from a closed
        // drawer in the appearance under test.
        view->drawer().set(std::nullopt);
        for (const DrawerTab tab : {DrawerTab::artist, DrawerTab::album, DrawerTab::lyrics}) {
            appear(built);
            view->drawer().set(tab);
            ASSERT_TRUE(view->infoDrawer());
            // The artist's sheet, with the row of the artist's albums, once its lookup is answered.
            if (tab == DrawerTab::artist) {
                // The wait runs the event loop until the albums row exists; checking sooner would
                // leave that row out of the comparison.
                ASSERT_TRUE(QTest::qWaitFor([&] { return view->infoDrawer()->findChild<QWidget*>("localAlbums"); }));
            }
            const std::string where = "built " + std::string(built ? "dark" : "light") + ", tab " +
                                      std::to_string(int(tab));
            // Each pane is checked in the other appearance and again in its own: built dark, it is
            // checked in light, then in dark. Two builds by three tabs give twelve checks.
            appear(!built);
            test::expectDrawerLook(*view->infoDrawer(), !built, where);
            appear(built);
            test::expectDrawerLook(*view->infoDrawer(), built, where);
        }
    }
    // The last round leaves the theme light. Theme and palette belong to the whole process, so
    // dark is put back for the tests that follow.
    appear(true);
}

TEST_F(SectionPagesTest, ATileOpensTheAlbumPageAndLibraryChangesReachTheGrid) {
    auto view = content();
    view->selection().set(SidebarItem(K::albums));
    auto* grid = static_cast<AlbumGridView*>(view->page());
    // Counted once the grid is up, as the baseline for the last check.
    const int builds = view->pageBuilds();
    QListView& list = grid->list();
    const QRect r = list.visualRect(grid->model().index(0, 0));
    // `visualRect` answers in the viewport's coordinates, so the click goes to the viewport, 20
    // points in from the first tile's corner.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(20, 20));
    EXPECT_EQ(view->pageKind(), "AlbumDetailView");

    // Emptying the path leaves the album page for the grid. The `grid` pointer is used again
    // below, so the grid page must survive the visit.
    view->path().set({});
    test::makeFlac(music + "/Carla/Norte/01.flac", {"TITLE=Uno", "ARTIST=Carla", "ALBUM=Norte"});
    library->rescan();
    ASSERT_TRUE(idle());
    // The harness's three albums plus the new one. Waiting for the library to go idle comes first,
    // or the count could be read before the scan ends.
    EXPECT_EQ(grid->model().albums().size(), 4u);
    // Neither the visit to the album page nor the rescan may raise the count.
    EXPECT_EQ(view->pageBuilds(), builds);
}

}  // namespace
}  // namespace quavel
