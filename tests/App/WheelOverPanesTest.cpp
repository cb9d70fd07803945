// The mouse wheel over a settings pane of the running program: a combo box
// the pointer passes on the way down a page scrolls the page and keeps its
// setting; once the user has put the focus on it, the wheel changes it.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include "App/PlayerLink.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "Player/PlayerHarness.h"
#include "UI/Settings/PlaybackPane.h"
#include "UI/Settings/SettingsView.h"
#include "support/ScopedLanguage.h"
#include "support/Wheel.h"

namespace quavel {
namespace {

QAbstractScrollArea* scrollAreaAround(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    return nullptr;
}

TEST(WheelOverPanes, AnUnfocusedComboBoxScrollsItsPageAndKeepsItsSetting) {
    test::ScopedLanguage spanish("es");
    test::PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink link(player);
    test::ShellFixture shell(&link);
    QWidget* window = shell.app->windows().open("settings");
    ASSERT_NE(window, nullptr);
    auto* settings = window->findChild<SettingsView*>();
    ASSERT_NE(settings, nullptr);
    auto* pane = settings->pane<PlaybackPane>();
    ASSERT_NE(pane, nullptr);
    settings->setCurrentWidget(pane);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // "Archivos en red": the pane's first combo box.
    auto* networkFiles = pane->findChild<QComboBox*>();
    ASSERT_NE(networkFiles, nullptr);
    QAbstractScrollArea* page = scrollAreaAround(networkFiles);
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0) << "the pane fits its window: nothing to scroll";
    const int index = networkFiles->currentIndex();
    const LocalCacheMode mode = player.cacheMode();
    const int top = page->verticalScrollBar()->value();

    test::turnWheel(*networkFiles, networkFiles->rect().center(), -120);
    EXPECT_EQ(networkFiles->currentIndex(), index);
    EXPECT_EQ(player.cacheMode(), mode);
    EXPECT_GT(page->verticalScrollBar()->value(), top) << "the page did not scroll";
    EXPECT_FALSE(networkFiles->hasFocus()) << "the wheel alone gave it the focus";

    networkFiles->setFocus();
    const int scrolled = page->verticalScrollBar()->value();
    test::turnWheel(*networkFiles, networkFiles->rect().center(), -120);
    EXPECT_EQ(networkFiles->currentIndex(), index + 1);
    EXPECT_NE(player.cacheMode(), mode);
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
}

}  // namespace
}  // namespace quavel
