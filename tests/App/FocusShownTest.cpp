// The keyboard's focus in the main window, with real key presses on a real
// window: Tab goes through the album page's buttons in reading order, and
// every control it stops on shows that it holds the focus. Screenshots of the
// album page with the focus on Play and on Shuffle, for review.

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

#include "UI/Pages/MainContentModels.h"
#include "UI/Pages/PagesHarness.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Pages/AlbumActionBar.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/AlbumTrackList.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/Sidebar.h"
#include "Records/SmartList.h"
#include "Stores/PlaylistStore.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TabStops.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

struct FocusShownTest : test::PagesHarness {
    AppNav nav;
    test::FakeShellLibrary shell;
    test::PageServices services;
    ContentView* content = nullptr;
    std::unique_ptr<MainWindow> window;

    void open() {
        ContentView::Models models = test::mainContentModels(*this, services, shell, nav);
        models.playlists = &playlists;
        content = new ContentView(std::move(models));
        window = std::make_unique<MainWindow>(content);
        WindowFit::open(window.get(), {1380, 860});
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    AlbumActionBar* openAlbum(const std::string& title) {
        nav.setOpenAlbum(albumTitled(title));
        AlbumPage* page = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            page = qobject_cast<AlbumPage*>(content->shownPage());
            // Laid out: taller than the window, it scrolls.
            return page && page->actions()->isVisible() && page->scroll()->verticalScrollBar()->maximum() > 0;
        });
        return shown ? page->actions() : nullptr;
    }
    // Tab from the search field until the focus comes back to it: each stop,
    // and how it looks while it holds the focus.
    std::vector<std::pair<QPointer<QWidget>, QImage>> walk(bool grab = true) {
        content->searchField()->setFocus(Qt::OtherFocusReason);
        std::vector<std::pair<QPointer<QWidget>, QImage>> out;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == content->searchField()) break;
            QApplication::processEvents();
            // A stop as tall as the album's whole track list is not grabbed where only the order is read.
            out.emplace_back(focus, grab ? focus->grab().toImage() : QImage());
        }
        return out;
    }
    std::vector<QWidget*> stops() {
        std::vector<QWidget*> out;
        for (const auto& s : walk(false)) out.push_back(s.first);
        return out;
    }
    // Presses Tab until `target` holds the focus.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
};

// Every stop of Tab, from the search field around the window, looks other
// with the focus than without it: on the album page (its buttons, the notes
// field, the inspector's lists) and on the track table. Tab reaches each of
// the controls named and goes on past it, back to the search field.
TEST_F(FocusShownTest, EveryControlTabStopsOnShowsThatItHasTheFocus) {
    if (!test::onADisplay(true)) return;
    test::ScopedLanguage english("en");
    open();
    for (const K section : {K::albums, K::tracks}) {
        std::vector<std::pair<std::string, const QWidget*>> named;
        if (section == K::albums) {
            AlbumActionBar* actions = openAlbum("Mar de fondo");
            ASSERT_NE(actions, nullptr);
            auto* page = qobject_cast<AlbumPage*>(content->shownPage());
            named = {{"Play", actions->playButton()},
                     {"Shuffle", actions->shuffleButton()},
                     {"To Queue", actions->queueButton()},
                     {"Later", actions->laterButton()},
                     {"the track list", page->trackList()},
                     {"the notes", page->notes()->findChild<QPlainTextEdit*>()},
                     {"the inspector's page", content->inspector()->findChild<QScrollArea*>()}};
        } else {
            content->selection().set(SidebarItem(section));
            ASSERT_TRUE(QTest::qWaitFor([&] { return content->shownPage()->findChild<QTableView*>() != nullptr; }));
            named = {{"the track table", content->shownPage()->findChild<QTableView*>()}};
        }
        QApplication::processEvents();
        const auto walked = walk();
        EXPECT_EQ(QApplication::focusWidget(), content->searchField()) << "Tab never comes back to the search field";
        for (const auto& [name, control] : named) {
            ASSERT_NE(control, nullptr) << name;
            const auto stops = std::count_if(walked.begin(), walked.end(), [&](const auto& s) { return s.first == control; });
            EXPECT_EQ(stops, 1) << "Tab stops " << stops << " times on " << name;
        }
        // Back on the search field, each looks as it does without the focus.
        for (const auto& [stop, focused] : walked) {
            if (!stop) continue;
            EXPECT_NE(stop->grab().toImage(), focused) << test::describe(stop) << " shows no sign of the focus";
        }
    }
}

// On the album page Tab goes from Play to Shuffle, To Queue, Later and the
// menu's button, as they read, after the sidebar and before the inspector
// beside the page; the page scrolls to show the button Tab is on; Space works it.
TEST_F(FocusShownTest, TabReachesTheAlbumPagesButtonsInReadingOrder) {
    if (!test::onADisplay(true)) return;
    test::ScopedLanguage english("en");
    open();
    AlbumActionBar* actions = openAlbum("Mar de fondo");
    ASSERT_NE(actions, nullptr);
    const std::vector<QWidget*> walked = stops();
    const auto play = std::find(walked.begin(), walked.end(), actions->playButton());
    ASSERT_NE(play, walked.end()) << "Tab never reaches Play";
    const std::vector<QWidget*> expected{actions->playButton(), actions->shuffleButton(), actions->queueButton(),
                                         actions->laterButton(), actions->moreButton()};
    std::vector<QWidget*> after(play, play + std::min<std::ptrdiff_t>(5, walked.end() - play));
    std::vector<std::string> shown, wanted;
    for (QWidget* w : after) shown.push_back(test::describe(w));
    for (QWidget* w : expected) wanted.push_back(test::describe(w));
    EXPECT_EQ(shown, wanted);
    const auto in = [&](QWidget* part) {
        return std::find_if(walked.begin(), walked.end(), [&](QWidget* w) { return part->isAncestorOf(w); });
    };
    EXPECT_LT(in(&content->sidebar()), play) << "the page comes before the sidebar";
    EXPECT_LT(play, in(content->inspector())) << "the inspector comes before the page";

    // The page scrolled to its top: Tab from the search field to Play, or
    // Shift+Tab once from the inspector to the page's last control, brings the
    // control into view.
    auto* page = qobject_cast<AlbumPage*>(content->shownPage());
    QScrollBar* bar = page->scroll()->verticalScrollBar();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        bar->setValue(0);
        if (key == Qt::Key_Tab) {
            content->searchField()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(tabTo(actions->playButton()));
        } else {
            content->inspector()->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(content->inspector(), key);
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && page->scroll()->widget()->isAncestorOf(focus)) << "key " << key;
        const QRect shown(focus->mapTo(page->scroll()->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(page->scroll()->viewport()->rect().contains(shown))
            << test::describe(focus) << " at " << shown.y() << "-" << shown.bottom() << " in a page "
            << page->scroll()->viewport()->height() << " high";
    }

    ASSERT_TRUE(tabTo(actions->queueButton()));
    QTest::keyClick(actions->queueButton(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return queueTitles() == std::vector<std::string>{"Ola", "Marea"}; }));
}

// In the sidebar the arrow keys go from row to row: a group's header and the
// empty group's note are passed over, and a header at either end leaves the
// row as it is.
TEST_F(FocusShownTest, TheSidebarsArrowKeysPassOverHeadersAndNotes) {
    if (!test::onADisplay(true)) return;
    test::ScopedLanguage english("en");
    PlaylistStore& store = playlists;
    for (const bool withAList : {false, true}) {
        for (const Playlist& p : std::vector<Playlist>(store.lists())) store.deleteList(p.id);
        if (withAList) store.create("Road trip", {});
        open();
        Sidebar& sidebar = content->sidebar();
        const std::string firstSmartList = sidebar.titleText(SidebarItem::smart(SmartList::favorites)).toStdString();
        const std::string afterTracks = withAList ? "Road trip" : firstSmartList;
        const std::string beforeSmart = withAList ? "Road trip" : "Tracks";
        const struct {
            SidebarItem from;
            Qt::Key key;
            std::string to;
        } cases[] = {
            {SidebarItem(K::tracks), Qt::Key_Down, afterTracks},  // over "Playlists" (and "No playlists yet")
            {SidebarItem::smart(SmartList::favorites), Qt::Key_Up, beforeSmart},
            {SidebarItem(K::home), Qt::Key_Up, "Home"},  // "Library" above it
            {SidebarItem(K::tracks), Qt::Key_Home, "Home"},
        };
        for (const auto& c : cases) {
            content->selection().set(c.from);
            sidebar.setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.hasFocus(); }));
            QTest::keyClick(&sidebar, c.key);
            const std::string now = sidebar.currentItem() ? sidebar.currentItem()->text().toStdString() : "";
            EXPECT_EQ(now, c.to) << sidebar.titleText(c.from).toStdString() << " key " << c.key << " list " << withAList;
        }
        window.reset();
    }
}

// The album page with the focus on Play, on Shuffle and on the track list's
// second row, dark and light, in both languages, for review.
TEST_F(FocusShownTest, ScreenshotsOfTheAlbumPageWithTheFocusOnItsButtons) {
    if (!test::onADisplay(true)) return;
    for (const char* language : {"en", "es"})
        for (const bool dark : {true, false}) {
            appearance(dark);
            test::ScopedLanguage scoped(language);
            open();
            AlbumActionBar* actions = openAlbum("Mar de fondo");
            ASSERT_NE(actions, nullptr);
            content->searchField()->setFocus(Qt::OtherFocusReason);
            auto* page = qobject_cast<AlbumPage*>(content->shownPage());
            const struct {
                QWidget* button;
                const char* name;
            } shots[] = {{actions->playButton(), "play"},
                         {actions->shuffleButton(), "shuffle"},
                         {page->trackList(), "tracks"}};
            for (const auto& shot : shots) {
                ASSERT_TRUE(tabTo(shot.button)) << language;
                if (shot.button == page->trackList()) QTest::keyClick(shot.button, Qt::Key_Down);
                QApplication::processEvents();
                test::saveScreenshot(*window, QStringLiteral("album-focus-%1-%2-%3")
                                                  .arg(shot.name, language, dark ? "dark" : "light"));
            }
            window.reset();
        }
    appearance(true);
}

}  // namespace
}  // namespace quavel
