// The album page driven by the keyboard alone, in the program's main window
// on a display with a window manager, the space bar's play key filter in
// place: Tab reaches the track list as one stop, the arrows move its ring,
// Return plays the album from the ringed row and F toggles its heart; Space on
// a focused "Shuffle" shuffles the album whatever the player is doing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>

#include "OwnLibrary.h"
#include "RealShell.h"
#include "Records/AppNav.h"
#include "Stores/PlayStats.h"
#include "UI/Pages/AlbumActionBar.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/AlbumTrackList.h"
#include "UI/Pages/AlbumTrackRow.h"
#include "UI/Shell/ContentView.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

struct AlbumKeyboardTest : ::testing::Test {
    std::string music = test::makeTempDir("music");
    std::unique_ptr<test::RealShell> real;
    ContentView* content = nullptr;
    AlbumPage* page = nullptr;

    int trackCount = 0;

    // The program on an album of `tracks` tracks, its page open in the main window.
    void open(int tracks) {
        trackCount = tracks;
        for (int i = 1; i <= trackCount; ++i)
            test::makeSettledFlac(music + "/Ana/Mar/0" + std::to_string(i) + ".flac",
                                  {"TITLE=Ola " + std::to_string(i), "ARTIST=Ana", "ALBUM=Mar",
                                   "TRACKNUMBER=" + std::to_string(i)});
        real = std::make_unique<test::RealShell>(test::makeTempDir("db") + "/library.sqlite");
        real->library.addFolder(music);
        ASSERT_TRUE(QTest::qWaitFor([&] { return real->library.tracks().size() == size_t(trackCount); }, 20000));
        QWidget* main = real->shell.launch();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        content = main->findChild<ContentView*>();
        ASSERT_NE(content, nullptr);
        AppNav::shared().setOpenAlbum(real->library.albums().front());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            page = qobject_cast<AlbumPage*>(content->shownPage());
            return page && page->trackList()->isVisible() && page->actions()->isVisible();
        }));
    }
    // From the search field, Tab until `target` holds the focus.
    bool tabTo(QWidget* target) {
        content->searchField()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
    std::vector<std::string> queueTitles() const {
        std::vector<std::string> out;
        for (const Track& t : real->player.queue()) out.push_back(t.title);
        return out;
    }
    std::vector<std::string> albumOrder() const {
        std::vector<std::string> out;
        for (int i = 1; i <= trackCount; ++i) out.push_back("Ola " + std::to_string(i));
        return out;
    }
    std::optional<CoreCommand> lastCommand() const {
        const auto& sent = real->harness.engine->commands;
        return sent.empty() ? std::nullopt : std::optional<CoreCommand>(sent.back());
    }
};

// Tab from the search field reaches the track list once, its first row ringed;
// Down moves the ring, Return plays the whole album from that row and F
// marks that row's track a favourite and unmarks it.
TEST_F(AlbumKeyboardTest, TheTrackListTakesTabTheArrowsReturnAndF) {
    if (!test::onADisplay(true)) return;
    test::ScopedLanguage english("en");
    open(6);
    AlbumTrackList* list = page->trackList();
    ASSERT_TRUE(tabTo(list)) << "Tab never reaches the track list";
    const auto& rows = list->rows();
    ASSERT_EQ(rows.size(), size_t(trackCount));
    const auto ringed = [&] {
        std::vector<size_t> out;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->showsFocus()) out.push_back(i);
        return out;
    };
    EXPECT_EQ(ringed(), std::vector<size_t>{0});
    const QImage plain = rows[2]->grab().toImage();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(ringed(), std::vector<size_t>{2});
    EXPECT_NE(rows[2]->grab().toImage(), plain) << "the ring does not show";
    test::saveScreenshot(*list->window(), "album-keys-ring-en");

    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(queueTitles(), albumOrder());
    EXPECT_EQ(lastCommand(), CoreCommand::play(2, 0));

    const std::string path = rows[2]->track().path;
    PlayStats& stats = real->player.stats();
    ASSERT_FALSE(stats.isFavorite(path));
    QTest::keyClick(list, AlbumTrackList::kFavoriteKey);
    EXPECT_TRUE(stats.isFavorite(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows[2]->isFavorite(); }));
    QTest::keyClick(list, AlbumTrackList::kFavoriteKey);
    EXPECT_FALSE(stats.isFavorite(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rows[2]->isFavorite(); }));
    // The keys stay on the list: Tab goes on from it to the next stop.
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_TRUE(ringed().empty());
}

// Space on "Shuffle" reached with Tab plays the album shuffled, in whatever
// state the player is: idle with nothing queued (five times over), playing,
// paused, and stopped with a queue. The play key never takes it, and an album
// of two tracks never plays in its own order.
TEST_F(AlbumKeyboardTest, SpaceOnAFocusedShuffleShufflesInEveryPlayerState) {
    if (!test::onADisplay(true)) return;
    test::ScopedLanguage english("en");
    open(2);
    QWidget* shuffle = page->actions()->shuffleButton();
    const auto shuffledPlay = [&](const std::string& state) {
        ASSERT_TRUE(tabTo(shuffle)) << state;
        real->harness.engine->commands.clear();
        QTest::keyClick(shuffle, Qt::Key_Space);
        const auto played = queueTitles();
        auto sorted = played;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, albumOrder()) << state;
        EXPECT_NE(played, albumOrder()) << state << ": played in the album's order";
        EXPECT_FALSE(real->player.shuffle()) << state;
        EXPECT_EQ(lastCommand(), CoreCommand::play(0, 0)) << state;
    };
    const struct {
        std::string name;
        std::function<void()> make;
    } states[] = {
        {"idle, nothing queued", [&] {
             real->player.clearQueue();
             real->harness.tick(CoreStatus{});
         }},
        {"playing", [&] { real->harness.tick(test::PlayerHarness::playing(1, 20)); }},
        {"paused", [&] { real->harness.tick(test::PlayerHarness::playing(0, 20, true)); }},
        {"stopped with a queue", [&] { real->harness.tick(CoreStatus{}); }},
    };
    for (int round = 0; round < 5; ++round) {
        states[0].make();
        ASSERT_TRUE(real->player.queue().empty());
        shuffledPlay(states[0].name + " #" + std::to_string(round + 1));
    }
    for (size_t i = 1; i < std::size(states); ++i) {
        states[i].make();
        shuffledPlay(states[i].name);
    }
}

}  // namespace
}  // namespace quavel
