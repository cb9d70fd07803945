/*
 * Builds the main content view on a fake library, a harness-run player and one navigation object,
 * and checks which section, pushed page, drawer and sidebar row it shows. The view takes requests
 * from the navigation object, clears them, and turns them into a selection and a path of pushed
 * pages; the sidebar and the search field act on that same state. Library changes arrive through
 * publish and playback through ticks. The counters pageBuilds and pushedBuilds tell a page that
 * was kept from one built again. Opening an album is checked only after the event loop has run,
 * while a section request is checked at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include "Player/PlayerHarness.h"
#include "Records/AppNav.h"
#include "Platform/Settings.h"
#include "ShellFakes.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Kit/PlaceholderView.h"
#include "UI/PlayerViews/NowPlayingBar.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/ErrorBanner.h"
#include "UI/Shell/FoldersBanner.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/Sidebar.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

// An album of one track, with everything distinct derived from the title: "A" gives the path
// /music/A/01.flac. Two calls with the same title therefore describe the same album.
Album album(const std::string& title) {
    Track t;
    t.path = "/music/" + title + "/01.flac";
    t.title = "One";
    t.album = title;
    return Album(title, title, "Artist", 1990, {t});
}

// The views hold plain pointers to these members, so a view has to be gone before the fixture is.
// Tests that build two views in turn share the same navigation object, settings and crawl count
// between them.
class ContentViewTest : public ::testing::Test {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    test::FakeShellLibrary library;
    AppNav nav;
    int crawls = 0;

    // The caller owns the view, and destroying it stands for closing the window. Without a picker,
    // choose stays empty, which is enough for tests that never press the first-run button.
    std::unique_ptr<ContentView> make(OnboardingView::ChooseFolders choose = {}) {
        // Has to come before harness.player is read below.
        harness.start();
        ContentView::Models models;
        models.library = &library;
        models.player = harness.player.get();
        models.nav = &nav;
        models.settings = harness.settings.get();
        models.clock = &harness.clock;
        models.chooseFolders = std::move(choose);
        // Only counts, so a test can tell both whether a crawl was asked for and how many times.
        models.crawlCredits = [this] { ++crawls; };
        return std::make_unique<ContentView>(std::move(models));
    }
};

// Counts are grouped as the session's language writes numbers, whatever the desktop's locale.
TEST_F(ContentViewTest, SidebarCountsFollowTheLibraryWithLocaleGrouping) {
    struct Case {
        const char* language;
        size_t albums, tracks, folders;
        QString albumsText, tracksText, foldersText;
    };
    // Spanish groups digits only from five figures on, so 1043 stays whole while 12345 becomes
    // 12.345; English groups from four.
    const Case cases[] = {
        {"es", 0, 0, 0, "", "", ""},  // a count of 0 shows nothing
        {"es", 1043, 12345, 2, "1043", "12.345", "2"},
        {"en", 7, 1234567, 1, "7", "1,234,567", "1"},
    };
    // Swiss German separates thousands with an apostrophe, so a count written with the default
    // locale would match neither the Spanish nor the English text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    for (const Case& c : cases) {
        test::ScopedLanguage session(c.language);
        test::FakeShellLibrary lib;
        Sidebar::Selection selection(SidebarItem(K::home));
        Sidebar sidebar(&lib, selection);
        lib.albums = c.albums;
        lib.tracks = c.tracks;
        // Repeats one path as many times as needed, since only the number of folders matters here.
        lib.folderList.assign(c.folders, "/m");
        // The sidebar was built while the library was still empty; publish is what makes it read
        // the new counts.
        lib.publish();
        EXPECT_EQ(sidebar.countText(SidebarItem(K::albums)), c.albumsText);
        EXPECT_EQ(sidebar.countText(SidebarItem(K::tracks)), c.tracksText);
        EXPECT_EQ(sidebar.countText(SidebarItem(K::folders)), c.foldersText);
        EXPECT_EQ(sidebar.countText(SidebarItem(K::artists)), "");
    }
    // The default locale is shared by the whole process and would otherwise stay Swiss for the
    // tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST_F(ContentViewTest, SidebarGroupsAndSmartListsInOrder) {
    Sidebar::Selection selection(SidebarItem(K::home));
    {
        // The second argument gives the translations, keyed by the Spanish text, so the English
        // words expected below come from here. The block ends the English session before the
        // Spanish sidebar is built.
        test::ScopedLanguage english(
            "en", R"({"Biblioteca": "Library", "Listas inteligentes": "Smartlists", "Herramientas": "Tools", "Inicio": "Home"})");
        Sidebar sidebar(&library, selection);
        EXPECT_EQ(sidebar.headers(), (QStringList{"Library", "Smartlists", "Tools"}));
        EXPECT_EQ(sidebar.titleText(SidebarItem(K::home)), "Home");
    }
    Sidebar sidebar(&library, selection);
    EXPECT_EQ(sidebar.headers(), (QStringList{"Biblioteca", "Listas inteligentes", "Herramientas"}));
    EXPECT_EQ(sidebar.titleText(SidebarItem::smart(SmartList::dsd)), "DSD");
    EXPECT_EQ(sidebar.titleText(SidebarItem::smart(SmartList::noReplayGain)), "Sin ReplayGain");
    // Picking a row stores its item; the highlight follows the selection however it changes.
    sidebar.pick(SidebarItem(K::folders));
    EXPECT_EQ(selection.value(), SidebarItem(K::folders));
    selection.set(SidebarItem::smart(SmartList::hiRes));
    EXPECT_EQ(sidebar.highlighted(), SidebarItem::smart(SmartList::hiRes));
    // With no selection at all the highlight falls back to the home row.
    selection.set(std::nullopt);
    EXPECT_EQ(sidebar.highlighted(), SidebarItem(K::home));
}

TEST_F(ContentViewTest, OpenAlbumSelectsAlbumsAndLeavesOnlyTheAlbumPage) {
    library.folderList = {"/music"};
    auto view = make();
    // Starts from another section with an artist pushed, so that both the change of section and
    // the removal of the old page can be seen.
    view->selection().set(SidebarItem(K::tracks));
    view->push(ArtistRef{"Someone"});
    nav.setOpenAlbum(album("Kind of Blue"));
    // The album is opened from the event loop, so the selection and the path are read only after
    // it has run.
    QApplication::processEvents();
    EXPECT_FALSE(nav.openAlbum());
    EXPECT_EQ(view->selection().value(), SidebarItem(K::albums));
    EXPECT_EQ(view->sidebar().highlighted(), SidebarItem(K::albums));
    ASSERT_EQ(view->path().value().size(), 1u);
    EXPECT_EQ(view->pageTitle(), "Kind of Blue");

    // Already on albums with an artist pushed: only the album page remains.
    view->push(ArtistRef{"Other"});
    nav.setOpenAlbum(album("Blue Train"));
    QApplication::processEvents();
    ASSERT_EQ(view->path().value().size(), 1u);
    EXPECT_EQ(view->pageTitle(), "Blue Train");
}

TEST_F(ContentViewTest, RequestForTheSameSectionReturnsToItsRoot) {
    library.folderList = {"/music"};
    auto view = make();
    view->selection().set(SidebarItem(K::albums));
    view->push(album("A"));
    view->push(ArtistRef{"B"});
    // The section asked for is the one already selected, so the selection does not change; the
    // path must be emptied all the same, without waiting for the event loop.
    nav.setRequest(SidebarItem(K::albums));
    EXPECT_FALSE(nav.request());
    EXPECT_TRUE(view->path().value().empty());
    EXPECT_EQ(view->pageTitle(), "Álbumes");
}

// Back as on every desktop program with pages: Alt+Left, the mouse's back
// button and the toolbar's button go back one page to the page as it was;
// clicking the selected sidebar row returns to the section's root.
TEST_F(ContentViewTest, BackGoesOnePageBackAndTheSelectedRowToTheRoot) {
    library.folderList = {"/music"};
    auto view = make();
    view->resize(1200, 760);
    view->show();
    view->activateWindow();
    // The key presses below act as a window shortcut, and those reach only an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->selection().set(SidebarItem(K::albums));
    QAction* button = view->toolBar()->findChild<QAction*>(QStringLiteral("back"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    view->push(album("A"));
    view->push(ArtistRef{"B"});
    // Kept to compare by address: going back must show this very widget, not an equal one built
    // again.
    QWidget* artist = view->shownPage();
    view->push(GenreRef{"Jazz"});
    const int built = view->pushedBuilds();

    // Three pages are pushed at this point, and each way of going back removes one: the keys leave
    // two, the mouse leaves one, the toolbar's button leaves the root.
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->pageKind(), "ArtistPage");
    EXPECT_EQ(view->shownPage(), artist) << "the page gone back to was built again";
    EXPECT_EQ(view->pushedBuilds(), built);

    // Sent to the native window and not to a widget, so the click takes Qt's normal path to
    // whatever lies under that point.
    QTest::mouseClick(view->windowHandle(), Qt::BackButton, {}, QPoint(600, 300));
    EXPECT_EQ(view->pageKind(), "AlbumDetailView");
    ASSERT_TRUE(button->isEnabled());
    button->trigger();
    EXPECT_EQ(view->pageKind(), "");
    EXPECT_EQ(view->pageTitle(), "Álbumes");
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);  // nothing left to go back to
    EXPECT_EQ(view->pageTitle(), "Álbumes");

    view->push(album("A"));
    view->push(ArtistRef{"B"});
    Sidebar& sidebar = view->sidebar();
    // The row is found by its shown title; value(0) gives null when no row matches, which the
    // assertion below catches.
    QListWidgetItem* albums = sidebar.findItems(sidebar.titleText(SidebarItem(K::albums)), Qt::MatchExactly).value(0);
    ASSERT_NE(albums, nullptr);
    // The row clicked is already the selected one, so no change of selection can explain the
    // return to the root.
    QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, sidebar.visualItemRect(albums).center());
    EXPECT_TRUE(view->path().value().empty());
    EXPECT_EQ(view->pageKind(), "");
    EXPECT_EQ(view->selection().value(), SidebarItem(K::albums));
}

TEST_F(ContentViewTest, RequestsMadeWhileNoWindowWasOpenAreCarriedOutFirst) {
    library.folderList = {"/music"};
    nav.setRequest(SidebarItem::smart(SmartList::favorites));
    auto view = make();
    EXPECT_FALSE(nav.request());
    EXPECT_EQ(view->pageTitle(), "Favoritas");
    // The first view has to be gone before the album is requested, or it would take the request
    // itself and leave nothing for the second.
    view.reset();
    nav.setOpenAlbum(album("Late"));
    auto second = make();
    QApplication::processEvents();
    EXPECT_EQ(second->selection().value(), SidebarItem(K::albums));
    EXPECT_EQ(second->pageTitle(), "Late");
}

TEST_F(ContentViewTest, PlaybackTicksNeverRebuildThePage) {
    library.folderList = {"/music"};
    auto view = make();
    view->resize(1200, 760);
    view->show();
    Player& player = *harness.player;
    player.play({album("A").tracks().front()}, 0);
    // Read after play, so that anything the start of playback builds is not held against the
    // ticks.
    const int built = view->pageBuilds();
    // Two seconds of the player's 20 Hz status.
    for (int i = 0; i < 40; ++i) {
        harness.clock.advance(Player::kTickSeconds);
        harness.tick(test::PlayerHarness::playing(0, i * Player::kTickSeconds));
        QApplication::processEvents();
    }
    EXPECT_EQ(view->pageBuilds(), built);
    // A change that does concern the page rebuilds it once.
    view->search().set("blue");
    // The search text takes effect at once, with no event loop in between, and counts as a single
    // build.
    EXPECT_EQ(view->pageBuilds(), built + 1);
}

TEST_F(ContentViewTest, EachPushedValueOpensItsPage) {
    library.folderList = {"/music"};
    auto view = make();
    view->selection().set(SidebarItem(K::albums));
    EXPECT_EQ(view->pageKind(), "");
    struct Case {
        NavValue value;
        QString kind, title;
        QVariant mbid;
    };
    // A credit opens the same page as an artist; only the mbid property tells them apart. A case
    // without an identifier expects an invalid QVariant, which is what Qt returns for a property
    // that was not set.
    const Case cases[] = {
        {album("Waltz for Debby"), "AlbumDetailView", "Waltz for Debby", {}},
        {ArtistRef{"Bill Evans"}, "ArtistPage", "Bill Evans", {}},
        {CreditRef{"Scott LaFaro", "a1b2"}, "ArtistPage", "Scott LaFaro", QString("a1b2")},
        {CreditRef{"Paul Motian", std::nullopt}, "ArtistPage", "Paul Motian", {}},
        {GenreRef{"Jazz"}, "GenreAlbumsView", "Jazz", {}},
    };
    // Nothing is popped between cases, so the path grows from 1 to 5.
    size_t depth = 0;
    for (const Case& c : cases) {
        view->push(c.value);
        EXPECT_EQ(view->path().value().size(), ++depth);
        EXPECT_EQ(view->pageKind(), c.kind) << c.title.toStdString();
        EXPECT_EQ(view->pageTitle(), c.title);
        EXPECT_EQ(view->shownPage()->property("mbid"), c.mbid);
    }
    // The pushed pages stack; a new section returns to its root page.
    view->selection().set(SidebarItem(K::artists));
    EXPECT_EQ(view->pageKind(), "");
    EXPECT_EQ(view->pageTitle(), "Artistas");
}

TEST_F(ContentViewTest, PlaybackTicksNeverRebuildThePushedAlbumPage) {
    library.folderList = {"/music"};
    auto view = make();
    view->resize(1200, 760);
    view->show();
    const Album shown = album("A");
    nav.setOpenAlbum(shown);
    QApplication::processEvents();
    ASSERT_EQ(view->pageKind(), "AlbumDetailView");
    // Counted after the album page is up. The root page under it has its own counter, as a tick
    // could rebuild either one without the other.
    const int built = view->pushedBuilds();
    const int roots = view->pageBuilds();
    Player& player = *harness.player;
    player.play({shown.tracks().front()}, 0);
    // Two seconds of the player's 20 Hz status.
    for (int i = 0; i < 40; ++i) {
        harness.clock.advance(Player::kTickSeconds);
        harness.tick(test::PlayerHarness::playing(0, i * Player::kTickSeconds));
        QApplication::processEvents();
    }
    EXPECT_EQ(view->pushedBuilds(), built);
    EXPECT_EQ(view->pageBuilds(), roots);
    EXPECT_EQ(view->pageKind(), "AlbumDetailView");
}

TEST_F(ContentViewTest, SearchTextStaysAcrossSections) {
    library.folderList = {"/music"};
    auto view = make();
    view->search().set("coltrane");
    view->selection().set(SidebarItem(K::albums));
    view->selection().set(SidebarItem(K::tracks));
    EXPECT_EQ(view->search().value(), "coltrane");
}

TEST_F(ContentViewTest, TheSearchFieldFindsFromEveryPage) {
    library.folderList = {"/music"};
    auto view = make();
    QLineEdit* field = view->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* name;
        SidebarItem section;
        std::optional<NavValue> pushed;
        SidebarItem shown;
    };
    // Sections with nothing to filter by the text, such as home or a playlist, hand over to the
    // tracks; albums and artists search in place. A pushed page is left in either case, which is
    // why the artist over the albums ends at the albums' root.
    const Case cases[] = {
        {"home", SidebarItem(K::home), std::nullopt, SidebarItem(K::tracks)},
        {"a playlist", SidebarItem::playlist(Uuid::random()), std::nullopt, SidebarItem(K::tracks)},
        {"duplicates", SidebarItem(K::duplicates), std::nullopt, SidebarItem(K::tracks)},
        {"an artist over the albums", SidebarItem(K::albums), NavValue(ArtistRef{"Ana"}), SidebarItem(K::albums)},
        {"the artists", SidebarItem(K::artists), std::nullopt, SidebarItem(K::artists)},
    };
    for (const Case& c : cases) {
        // Empties the text of the case before, so that each case starts with a search typed from
        // nothing.
        field->clear();
        view->selection().set(c.section);
        if (c.pushed) view->push(*c.pushed);
        // Typed key by key: the first letter may already change the section, and the other two
        // must still reach the field for the search to read "kai".
        QTest::keyClicks(field, "kai");
        EXPECT_EQ(view->selection().value(), c.shown) << c.name;
        EXPECT_TRUE(view->path().value().empty()) << c.name;
        EXPECT_EQ(view->search().value(), "kai") << c.name;
    }
    // Emptying the field keeps the page it is on.
    field->clear();
    EXPECT_EQ(view->selection().value(), SidebarItem(K::artists));
}

TEST_F(ContentViewTest, FirstRunAddsPickedFoldersInOrderThenShowsTheSection) {
    QString prompt;
    // Stands in for the folder dialog: it keeps the prompt it was given and answers with two
    // folders that are not in alphabetical order, so a sorted result would be noticed.
    auto view = make([&](QWidget*, const QString& p, const QString&) {
        prompt = p;
        return std::optional<std::vector<std::string>>({"/media/b/Jazz", "/media/a/Classical"});
    });
    // Chosen while the first-run screen covers the sections; it has to be remembered and shown
    // once there are folders.
    view->selection().set(SidebarItem(K::tracks));
    ASSERT_TRUE(view->showsOnboarding());
    auto* onboarding = qobject_cast<OnboardingView*>(view->page());
    ASSERT_NE(onboarding, nullptr);
    onboarding->chooseFolder();
    QApplication::processEvents();
    EXPECT_EQ(prompt, "Añadir a la biblioteca");
    EXPECT_EQ(library.added, (std::vector<std::string>{"/media/b/Jazz", "/media/a/Classical"}));
    EXPECT_FALSE(view->showsOnboarding());
    EXPECT_EQ(view->pageTitle(), "Pistas");
}

TEST_F(ContentViewTest, CancelledPickerChangesNothingAndRemoteLibrarySkipsFirstRun) {
    // An answer of nullopt is how the picker reports that it was cancelled.
    auto view = make([](QWidget*, const QString&, const QString&) { return std::nullopt; });
    qobject_cast<OnboardingView*>(view->page())->chooseFolder();
    EXPECT_TRUE(library.added.empty());
    EXPECT_TRUE(view->showsOnboarding());
    // The folder list is still empty here, so it is the remote library alone that ends the first
    // run.
    library.remote = "Estudio";
    library.publish();
    EXPECT_FALSE(view->showsOnboarding());
    EXPECT_EQ(view->pageTitle(), "Inicio");
}

TEST_F(ContentViewTest, CreditsCrawlAfterTheDelayUnlessOffline) {
    library.folderList = {"/music"};
    {
        auto view = make();
        // One second short of the delay, and then exactly on it: the crawl is due from the delay
        // itself onwards.
        harness.clock.advance(ContentView::kCrawlDelaySeconds - 1);
        EXPECT_FALSE(view->crawlIfDue());
        harness.clock.advance(1);
        EXPECT_TRUE(view->crawlIfDue());
        EXPECT_EQ(crawls, 1);
    }
    EXPECT_EQ(crawls, 1);  // already done: closing does not ask again
    {
        // Built and destroyed with no time passed on the clock, so the crawl is asked for by the
        // closing alone.
        auto view = make();
    }
    EXPECT_EQ(crawls, 2);  // closed within the delay: at once
    harness.settings->set("infoOnline", false);
    {
        auto view = make();
        harness.clock.advance(ContentView::kCrawlDelaySeconds);
        // The result is left unread because the count after the block covers both this call and
        // the closing of the view: neither may crawl while infoOnline is off.
        view->crawlIfDue();
    }
    EXPECT_EQ(crawls, 2);
}

TEST_F(ContentViewTest, InspectorButtonAndMetersDrawerFollowTheirSwitches) {
    library.folderList = {"/music"};
    auto view = make();
    // isVisible is false for everything inside a hidden window, so the view is shown before any
    // drawer is looked at.
    view->show();
    EXPECT_TRUE(view->inspector()->isVisible());
    view->showInspector().set(false);
    EXPECT_FALSE(view->inspector()->isVisible());
    EXPECT_FALSE(view->vuDrawer()->isVisible());
    harness.settings->set("showVU", true);
    EXPECT_TRUE(view->vuDrawer()->isVisible());
}

TEST_F(ContentViewTest, InformationDrawerIsPresentOnlyWhileATabIsChosen) {
    library.folderList = {"/music"};
    auto view = make();
    view->resize(1200, 900);
    view->show();
    EXPECT_EQ(view->infoDrawer(), nullptr);  // closed at creation
    harness.settings->set("showVU", true);
    view->drawer().set(DrawerTab::artist);
    // The drawer is created when a tab is chosen and is null again once none is, so pointers to it
    // must not be kept across a closing.
    ASSERT_NE(view->infoDrawer(), nullptr);
    EXPECT_TRUE(view->infoDrawer()->isVisible());
    EXPECT_EQ(view->infoDrawer()->height(), 380);
    // Above the meters drawer, which is above the bar.
    EXPECT_LT(view->infoDrawer()->geometry().bottom(), view->vuDrawer()->geometry().top());
    QWidget* open = view->infoDrawer();
    view->drawer().set(DrawerTab::lyrics);
    EXPECT_EQ(view->infoDrawer(), open);  // a change of tab keeps the drawer
    ASSERT_NE(qobject_cast<InfoDrawer*>(view->infoDrawer()), nullptr);
    EXPECT_EQ(qobject_cast<InfoDrawer*>(view->infoDrawer())->pickerTab(), DrawerTab::lyrics);
    view->drawer().set(std::nullopt);
    EXPECT_EQ(view->infoDrawer(), nullptr);
    // Its height is the one it keeps in the settings (where the window has room for it).
    view->resize(1200, 1100);
    harness.settings->set("infoDrawerHeight", 500);
    view->drawer().set(DrawerTab::album);
    EXPECT_EQ(view->infoDrawer()->height(), 500);
}

TEST_F(ContentViewTest, TheInformationDrawerNeverTakesThePlaceOfTheMetersOrTheBar) {
    library.folderList = {"/music"};
    auto view = make();
    view->resize(MainWindow::minimumContentSize());
    view->show();
    harness.settings->set("showVU", true);
    // A height of 760 px is more than the smaller windows can give next to the meters and the bar,
    // so the drawer has to be the one that yields.
    harness.settings->set("infoDrawerHeight", 760);
    view->drawer().set(DrawerTab::artist);
    ASSERT_NE(view->infoDrawer(), nullptr);
    for (const int height : {MainWindow::minimumContentSize().height(), 900}) {
        view->resize(MainWindow::minimumContentSize().width(), height);
        QCoreApplication::processEvents();
        // The rectangles are compared directly, which needs the three widgets to have the same
        // parent.
        const QRect drawer = view->infoDrawer()->geometry(), meters = view->vuDrawer()->geometry(),
                    bar = view->nowPlayingBar()->geometry();
        EXPECT_LT(drawer.bottom(), meters.top()) << height;
        EXPECT_LT(meters.bottom(), bar.top()) << height;
        // QRect::bottom() is the last row inside the rectangle, so a bar that touches the lower
        // edge of an 800 px view ends at 799.
        EXPECT_EQ(bar.bottom(), view->height() - 1) << height;
        EXPECT_EQ(bar.height(), view->nowPlayingBar()->minimumHeight()) << height;
        // However tall the drawer wants to be, at least kSplitKept pixels stay above it for the
        // page.
        EXPECT_GE(drawer.top(), ContentView::kSplitKept) << height;
    }
}

// Both drawers open on a laptop's window: the information drawer's pane has
// its least height or folds away, never a sliver of its covers.
TEST_F(ContentViewTest, ShortOfRoomTheInformationPaneFoldsAwayRatherThanShrinkingToASliver) {
    library.folderList = {"/music"};
    auto view = make();
    harness.settings->set("showVU", true);
    harness.settings->set("infoDrawerHeight", 380);
    view->drawer().set(DrawerTab::album);
    view->show();
    for (const int height : {MainWindow::minimumContentSize().height(), 700, 900, 1100}) {
        view->resize(1366, height);
        QCoreApplication::processEvents();
        auto* drawer = qobject_cast<InfoDrawer*>(view->infoDrawer());
        ASSERT_NE(drawer, nullptr);
        ASSERT_NE(drawer->pane(), nullptr);
        // Two outcomes are allowed: a pane of at least kLeastPane, or none. Folding is accepted up
        // to 900 px, so at 1100 the pane has to be there.
        if (drawer->pane()->isVisible()) {
            EXPECT_GE(drawer->pane()->height(), InfoDrawer::kLeastPane) << height;
        } else {
            EXPECT_LE(height, 900) << "a tall window shows the pane";
        }
        EXPECT_LT(drawer->geometry().bottom(), view->vuDrawer()->geometry().top()) << height;
        test::saveScreenshot(*view, QStringLiteral("content-both-drawers-%1").arg(height));
    }
    // A page whose least height leaves the drawer only a strip under its header.
    auto* drawer = qobject_cast<InfoDrawer*>(view->infoDrawer());
    // The room is given to the drawer directly, without a resize of the view, to reach a height
    // the windows above may not produce. The drawer must keep within those 100 px, whether its
    // pane is folded or not.
    drawer->setRoom(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(drawer->pane()->isHidden() || drawer->pane()->height() >= InfoDrawer::kLeastPane)
        << drawer->pane()->height();
    EXPECT_LE(drawer->height(), 100);
}

TEST_F(ContentViewTest, Screenshots) {
    {
        // The content is released because the window takes it over; the block then destroys both
        // before the library is filled for the second picture.
        auto* content = make().release();
        MainWindow window(content);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
        EXPECT_FALSE(test::saveScreenshot(window, "main_window_first_run").isEmpty());
    }
    // Set before the view is built, which reads them on creation, so no publish is needed.
    library.folderList = {"/music", "/media/nas/FLAC"};
    library.albums = 1043;
    library.tracks = 12345;
    library.unavailable = {"/media/nas/FLAC"};
    library.scanning = true;
    library.status = "Escaneando 1.204 de 12.345";
    auto* content = make().release();
    MainWindow window(content);
    window.resize(1280, 800);
    window.show();
    content->selection().set(SidebarItem(K::albums));
    // Set together with the missing folder above, so that the picture has both banners at once.
    harness.player->setLastError("No se pudo abrir el dispositivo de salida «USB DAC».");
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(window, "main_window_library_banners").isEmpty());
}

}  // namespace
}  // namespace quavel
