// The main window's first run over the real Library: the folder dialog's
// choice reaches the library in its order, the scan fills the sidebar's
// counts and the first-run screen gives way to the section page.

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include "App/ShellLibraryLink.h"
#include "Player/PlayerHarness.h"
#include "Records/AppNav.h"
#include "OwnLibrary.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/Sidebar.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

TEST(FirstRunTest, ChosenFoldersAreAddedInOrderAndTheirMusicIsCounted) {
    test::ScopedLanguage spanish("es");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const std::string music = test::makeTempDir("music");
    const std::string jazz = music + "/Jazz", classical = music + "/Classical";
    test::makeSettledFlac(jazz + "/Lejos/01.flac", {"TITLE=Uno", "ARTIST=Ana", "ALBUM=Lejos"});
    test::makeSettledFlac(jazz + "/Lejos/02.flac", {"TITLE=Dos", "ARTIST=Ana", "ALBUM=Lejos"});
    test::makeSettledFlac(classical + "/Alto/01.flac", {"TITLE=Tres", "ARTIST=Eva", "ALBUM=Alto"});

    test::OwnLibrary own;
    Library& library = own.library;
    ShellLibraryLink link(library);
    test::PlayerHarness harness;
    AppNav nav;
    ContentView::Models models;
    models.library = &link;
    models.player = &harness.start();
    models.nav = &nav;
    models.settings = harness.settings.get();
    models.clock = &harness.clock;
    // The folder dialog answers with two folders, not in alphabetical order.
    models.chooseFolders = [&](QWidget*, const QString&, const QString&) {
        return std::optional<std::vector<std::string>>({jazz, classical});
    };
    auto* content = new ContentView(std::move(models));
    MainWindow window(content);
    window.resize(1280, 800);
    window.show();
    content->selection().set(SidebarItem(K::albums));

    ASSERT_TRUE(content->showsOnboarding());
    EXPECT_EQ(content->sidebar().countText(SidebarItem(K::albums)), "");
    EXPECT_EQ(content->sidebar().countText(SidebarItem(K::folders)), "");

    // Each addition is announced; the first announcement holds the first folder alone.
    std::vector<std::vector<std::string>> announced;
    QObject::connect(&library, &Library::foldersChanged, [&] { announced.push_back(library.folders()); });
    auto* onboarding = qobject_cast<OnboardingView*>(content->page());
    ASSERT_NE(onboarding, nullptr);
    onboarding->chooseFolder();
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.front(), std::vector<std::string>{jazz});
    EXPECT_EQ(announced.back().size(), 2u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.isScanning() && library.tracks().size() == 3; }, 20000));
    QTest::qWait(0);
    EXPECT_FALSE(content->showsOnboarding());
    EXPECT_EQ(content->pageTitle(), "Álbumes");
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->sidebar().countText(SidebarItem(K::albums)) == "2"; }, 5000));
    EXPECT_EQ(content->sidebar().countText(SidebarItem(K::tracks)), "3");
    EXPECT_EQ(content->sidebar().countText(SidebarItem(K::folders)), "2");
    EXPECT_FALSE(test::saveScreenshot(window, "main_window_real_library").isEmpty());
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace quavel
