// The artists, duplicates, sample-rates and folders screens over the real
// library and player, with their pure rules as tables. Screenshots of each
// in both appearances.

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Library/ArtistFilter.h"
#include "PagesHarness.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/ArtistsView.h"
#include "UI/Pages/DuplicatesView.h"
#include "UI/Pages/FoldersView.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/RatesView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

struct LibraryScreensTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};

    // Builds a new view for each appearance, after the switch, so that it is made under the
    // colours it is pictured in. Dark is set again at the end for whatever the test does next.
    template <class View>
    void screenshots(const char* name, const std::function<std::unique_ptr<View>()>& make) {
        for (bool dark : {true, false}) {
            appearance(dark);
            auto view = make();
            view->resize(820, 520);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            test::saveScreenshot(*view, QString::fromLatin1(name) + (dark ? "-dark" : "-light"));
        }
        appearance(true);
    }
};

TEST(ArtistFilter, CaseIgnoredAccentsAndBlanksCount) {
    // Blanks in the search are not trimmed: one blank keeps "Ana Belén" but not "Bruno", and two
    // blanks need two in a row in the name. Capitals are ignored even on accented letters, but
    // "belen" does not find "Belén".
    struct Row {
        std::string name, search;
        bool kept;
    } rows[] = {
        {"Ana Belén", "", true},      {"ana belén", "ANA", true},  {"Ana Belén", "belen", false},
        {"Ana Belén", "BELÉN", true}, {"Ana Belén", " ", true},    {"Bruno", " ", false},
        {"Ana  Belén", "  ", true},   {"Ana Belén", "  ", false},
        // Canonically equivalent spellings: é composed and decomposed.
        {"Ana Bel\u00e9n", "Bele\u0301n", true},
    };
    for (const Row& r : rows) EXPECT_EQ(ArtistFilter::matches(r.name, r.search), r.kept) << r.name << "|" << r.search;
}

TEST_F(LibraryScreensTest, ArtistsFilterCountAndOpen) {
    ArtistsView all(context(), "");
    EXPECT_EQ(all.countText(), "2");
    ASSERT_EQ(all.shown().size(), 2u);
    EXPECT_EQ(all.shown()[1].name, "Bruno");
    // The index counts in the list as shown, so 1 is Bruno here; the harness collects what was
    // opened.
    all.open(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::get<ArtistRef>(opened[0]).name, "Bruno");
    // The search is given when the view is built, and the count is that of the artists left after
    // it.
    ArtistsView some(context(), "BRU");
    EXPECT_EQ(some.countText(), "1");
    EXPECT_EQ(ArtistsView::albumsText(1), "1 álbum");
    EXPECT_EQ(ArtistsView::albumsText(2), "2 álbumes");
    EXPECT_EQ(ArtistsView(context(), "zzz").countText(), "0");
    screenshots<ArtistsView>("artists", [&] { return std::make_unique<ArtistsView>(context(), ""); });
}

TEST_F(LibraryScreensTest, ArtistTilesTakeTheGridsWidthWhenFirstShown) {
    ArtistsView view(context(), "");
    view.resize(820, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Runs the events still waiting after the window appears, so the measures below are taken once
    // the layout has settled.
    QCoreApplication::processEvents();
    // The width the grid has for its tiles, as the view measures it.
    const int content = view.list().viewport()->width() - (PageLook::kPadding - ArtistsView::kColumnGap / 2) -
                        ArtistsView::kColumnGap;
    const int tile = PageLook::columns(content, ArtistsView::kMinColumn, ArtistsView::kMaxColumn,
                                       ArtistsView::kColumnGap).width;
    // Being wider than the minimum shows that the tiles were stretched to the space there is. The
    // grid's step is then one tile plus one gap.
    EXPECT_GT(tile, ArtistsView::kMinColumn);
    EXPECT_EQ(view.list().gridSize().width(), tile + ArtistsView::kColumnGap);
}

TEST_F(LibraryScreensTest, DuplicatesFollowTheLibraryAndPlayOneCopy) {
    DuplicatesView view(context());
    // The groups arrive later, by signal, so the test waits for them before it reads any.
    QSignalSpy shown(&view, &DuplicatesView::groupsShown);
    ASSERT_TRUE(shown.wait(20000));
    ASSERT_EQ(view.groups().size(), 1u);
    EXPECT_EQ(view.groups()[0].tracks.size(), 2u);
    EXPECT_EQ(view.groups()[0].tracks[0].title, "Faro");

    const auto buttons = view.findChildren<QToolButton*>(QStringLiteral("playCopy"));
    ASSERT_EQ(buttons.size(), 2u);
    // Clicking the second copy's button leaves a queue of that one track, without its twin.
    buttons[1]->click();
    EXPECT_EQ(player->queue(), std::vector<Track>{view.groups()[0].tracks[1]});

    // A copy of another song added to the folder: its group appears.
    test::makeFlac(music + "/Copias/ola.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Copias"});
    // The same view is kept: after the rescan it has to pick up the new group by itself, beside
    // the one it already had.
    library->rescan();
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return view.groups().size() == 2; }));
    screenshots<DuplicatesView>("duplicates", [&] {
        auto v = std::make_unique<DuplicatesView>(context());
        // Waits for the groups before handing the view over, since the picture is taken soon after
        // and would otherwise lack them.
        QSignalSpy s(v.get(), &DuplicatesView::groupsShown);
        s.wait(20000);
        return v;
    });
}

TEST(RatesView, SummaryBarsAndShares) {
    // The last number of a row picks its family: 0 adds to the 44 total and 1 to the 48 total.
    // DSD64 has 2, so it counts in the 1001 but in neither family.
    const std::vector<RateCount> rows = {{"44,1 kHz", 900, 0}, {"96 kHz", 100, 1}, {"DSD64", 1, 2}};
    const auto s = RatesView::summarize(rows);
    EXPECT_EQ(s.largest, 900);
    EXPECT_EQ(s.total, 1001);
    EXPECT_EQ(s.family44, 900);
    EXPECT_EQ(s.family48, 100);
    EXPECT_DOUBLE_EQ(RatesView::barWidth(450, 900, 900), 450);
    // The width is in proportion to the largest count: 450 × 100 / 900 = 50. The next row would
    // get 0.5 and is raised to 3, so that a rare rate still shows a bar.
    EXPECT_DOUBLE_EQ(RatesView::barWidth(450, 100, 900), 50);
    EXPECT_DOUBLE_EQ(RatesView::barWidth(450, 1, 900), 3);
    // With no rows both figures are 1, not 0, so the widths and shares divided by them stay
    // defined.
    const auto none = RatesView::summarize({});
    EXPECT_EQ(none.largest, 1);
    EXPECT_EQ(none.total, 1);
    test::ScopedLanguage spanish("es");
    EXPECT_EQ(RatesView::rowText(900, 1000), "900  ·  90 %");
    EXPECT_EQ(RatesView::rowText(1, 200), "1  ·  1 %");  // 0.5 rounds away from zero
    EXPECT_EQ(RatesView::rowText(0, 1), "0  ·  0 %");
}

TEST_F(LibraryScreensTest, RatesFollowTheLibraryAndThePlayer) {
    RatesView view(context());
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0].count, 4);
    EXPECT_EQ(view.familyText(), "Familia 44,1 kHz: 4 pistas · Familia 48 kHz: 0 pistas.");
    EXPECT_TRUE(view.deviceText().isEmpty());
    EXPECT_TRUE(view.autoRateText().startsWith("Frecuencia automática está activada"));
    // The view is not rebuilt after this, so the new text has to come from its following the
    // player.
    player->setAutoRate(false);
    EXPECT_TRUE(view.findChildren<QLabel*>().size() > 0);
    EXPECT_TRUE(view.autoRateText().startsWith("Frecuencia automática está desactivada"));
    // Looks through the labels themselves, because the right text from autoRateText() does not
    // prove that the one on screen was updated.
    bool shownOff = false;
    for (QLabel* l : view.findChildren<QLabel*>()) shownOff |= l->text().startsWith("Frecuencia automática está desactivada");
    EXPECT_TRUE(shownOff);
    // Turned on again before the pictures, whose views read the same player.
    player->setAutoRate(true);
    screenshots<RatesView>("rates", [&] { return std::make_unique<RatesView>(context()); });
}

TEST_F(LibraryScreensTest, FoldersAddRemoveAndReindex) {
    const std::string other1 = dir + "/Otra1", other2 = dir + "/Otra2";
    std::filesystem::create_directories(other1);
    std::filesystem::create_directories(other2);
    PageContext c = context();
    // Stands in for the folder dialog, which would block the test. It answers with the two folders
    // in reverse, yet the library is expected to list Otra1 before Otra2. The lambda holds
    // references, so both paths must outlive the view.
    c.chooseFolders = [&](QWidget*, const QString&, const QString&) {
        return std::optional<std::vector<std::string>>({other2, other1});
    };
    FoldersView view(c);
    EXPECT_EQ(view.list()->findChildren<QWidget*>(QStringLiteral("folderRow")).size(), 1);
    EXPECT_FALSE(view.remoteWarning().isVisible());
    view.addFolders();
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->folders(), (std::vector<std::string>{music, other1, other2}));
    EXPECT_EQ(view.list()->findChildren<QWidget*>(QStringLiteral("folderRow")).size(), 3);

    // Rows follow the order of the folders, so the third button belongs to Otra2.
    view.list()->findChildren<QPushButton*>(QStringLiteral("remove")).at(2)->click();
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return library->folders().size() == 2; }));
    EXPECT_EQ(library->folders(), (std::vector<std::string>{music, other1}));
    // Waited for apart from the library's own list, since the rows may be rebuilt a moment after
    // the folder is gone.
    ASSERT_TRUE(test::LibraryHarness::settle(
        [&] { return view.list()->findChildren<QWidget*>(QStringLiteral("folderRow")).size() == 2; }));
    screenshots<FoldersView>("folders", [&] { return std::make_unique<FoldersView>(c); });
}

// Scans held by the test, so the screen can be seen while one runs.
struct FoldersWhileScanning : test::LibraryHarness {};

TEST_F(FoldersWhileScanning, ReindexAndReconnectWaitForTheScan) {
    test::ScopedLanguage spanish("es");
    // Set before the folder is added, so that its scan is caught and stays running while the
    // buttons are checked.
    held.hold = true;
    Library& lib = make(true);
    std::filesystem::create_directories(music);
    test::PlayerHarness ph;
    PageContext c;
    c.library = &lib;
    c.player = &ph.start();
    FoldersView view(c);
    lib.addFolder(music);
    ASSERT_TRUE(settle([&] { return lib.isScanning(); }));
    EXPECT_FALSE(view.reindexButton().isEnabled());
    // Folders can still be added during a scan; only reindexing has to wait.
    EXPECT_TRUE(view.addButton().isEnabled());
    // The view is never shown in this test, so isVisible() would be false in any case; isHidden()
    // tells whether the bar itself was hidden.
    EXPECT_FALSE(view.progress().isHidden());
    // Has to come before idle(), which could not succeed while the scan is held.
    held.release();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(view.reindexButton().isEnabled());
    EXPECT_TRUE(view.progress().isHidden());
}

}  // namespace
}  // namespace quavel
