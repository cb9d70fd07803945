// The up-next card over a real Player on a scripted engine: which entries it
// lists, the queue index a row jumps to, "Limpiar", and a rebuild only when
// the upcoming entries change, whatever the length of the queue.

#include <QAbstractButton>

#include "UI/PlayerWindows/UpNextCard.h"
#include "UI/PlayerWindows/WindowFixture.h"

namespace quavel {
namespace {

using test::windowTrack;

std::vector<Track> numbered(size_t n) {
    std::vector<Track> out;
    for (size_t i = 0; i < n; ++i) out.push_back(windowTrack("T" + std::to_string(i)));
    return out;
}

TEST(UpNextWindow, StartAndCount) {
    using W = UpNextCard::Window;
    EXPECT_EQ(UpNextCard::upcoming(std::nullopt, 100), (W{0, 40}));  // nothing played yet
    EXPECT_EQ(UpNextCard::upcoming(10, 100), (W{11, 40}));
    EXPECT_EQ(UpNextCard::upcoming(95, 100), (W{96, 4}));
    EXPECT_EQ(UpNextCard::upcoming(99, 100), (W{100, 0}));  // the last entry plays
    EXPECT_EQ(UpNextCard::upcoming(150, 100), (W{151, 0}));  // a stale index past the end
    EXPECT_EQ(UpNextCard::upcoming(std::nullopt, 0), (W{0, 0}));
}

class UpNextCardTest : public test::WindowTest {
protected:
    UpNextCard card{player, &covers};
    std::vector<CoreCommand> plays() const {
        std::vector<CoreCommand> out;
        for (const CoreCommand& c : harness.engine->commands)
            if (c.as<CoreCommand::Play>()) out.push_back(c);
        return out;
    }
};

TEST_F(UpNextCardTest, AnEmptyQueueSaysSo) {
    EXPECT_TRUE(card.showsEmptyText());
    EXPECT_EQ(card.rowCount(), 0u);
    QTest::mouseClick(card.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(player.queue().empty());
}

TEST_F(UpNextCardTest, RowsFollowTheCurrentEntryAndJump) {
    card.resize(340, 600);
    card.show();
    play(numbered(100), 1, 10);
    ASSERT_EQ(card.rowCount(), 40u);
    EXPECT_EQ(card.rowTitle(0), "T11");
    EXPECT_EQ(card.rowTitle(39), "T50");
    EXPECT_FALSE(card.showsEmptyText());
    harness.engine->commands.clear();
    card.row(5)->click();
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_EQ(plays()[0], CoreCommand::play(16, 0));
    // The last entry plays: nothing follows.
    harness.tick(status(99, 1));
    EXPECT_EQ(card.rowCount(), 0u);
    EXPECT_TRUE(card.showsEmptyText());
}

TEST_F(UpNextCardTest, ClearKeepsTheEntriesUpToTheCurrentOne) {
    play(numbered(5), 1, 1);
    EXPECT_EQ(card.rowCount(), 3u);
    QTest::mouseClick(card.clearButton(), Qt::LeftButton);
    EXPECT_EQ(player.queue().size(), 2u);
    EXPECT_EQ(card.rowCount(), 0u);
    EXPECT_TRUE(card.showsEmptyText());
}

TEST_F(UpNextCardTest, TicksOfTheSameEntryRebuildNothing) {
    play(numbered(100'000), 1, 10);
    const int rebuilds = card.rebuilds();
    for (int i = 0; i < 40; ++i) harness.tick(status(10, 1 + i * Player::kTickSeconds));
    EXPECT_EQ(card.rebuilds(), rebuilds);
    harness.tick(status(11, 0));
    EXPECT_EQ(card.rebuilds(), rebuilds + 1);
    EXPECT_EQ(card.rowTitle(0), "T12");
}

}  // namespace
}  // namespace quavel
