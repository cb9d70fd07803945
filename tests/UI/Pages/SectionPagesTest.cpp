// The main window's sections show the library screens over the real
// library: each section builds its screen, a tile opens the album page, and
// a library change reaches the shown grid without rebuilding the page.

#include <QListView>
#include <QTest>

#include "MainContentModels.h"
#include "PageServices.h"
#include "PagesHarness.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/TrackTableModel.h"
#include "UI/Pages/TrackTableView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/Sidebar.h"
#include "UI/Shell/ShellFakes.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

struct SectionPagesTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    test::FakeShellLibrary shell;
    test::PageServices services;
    AppNav nav;

    std::unique_ptr<ContentView> content() {
        auto view = std::make_unique<ContentView>(test::mainContentModels(*this, services, shell, nav));
        view->resize(1100, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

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
    EXPECT_EQ(static_cast<TrackTableView*>(view->page())->model().rowCount(), 4);
    view->search().set("Marea");
    view->selection().set(SidebarItem(K::tracks));
    EXPECT_EQ(static_cast<TrackTableView*>(view->page())->model().rowCount(), 1);
}

TEST_F(SectionPagesTest, ATileOpensTheAlbumPageAndLibraryChangesReachTheGrid) {
    auto view = content();
    view->selection().set(SidebarItem(K::albums));
    auto* grid = static_cast<AlbumGridView*>(view->page());
    const int builds = view->pageBuilds();
    QListView& list = grid->list();
    const QRect r = list.visualRect(grid->model().index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(20, 20));
    EXPECT_EQ(view->pageKind(), "AlbumDetailView");

    view->path().set({});
    test::makeFlac(music + "/Carla/Norte/01.flac", {"TITLE=Uno", "ARTIST=Carla", "ALBUM=Norte"});
    library->rescan();
    ASSERT_TRUE(idle());
    EXPECT_EQ(grid->model().albums().size(), 4u);
    EXPECT_EQ(view->pageBuilds(), builds);
}

}  // namespace
}  // namespace quavel
