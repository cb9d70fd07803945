#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <map>
#include <vector>

#include "App/AppDelegate.h"
#include "App/LibraryLink.h"
#include "App/PlayerLink.h"
#include "App/TrayIcon.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "RealShell.h"
#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Player/PlayerHarness.h"
#include "Records/Loc.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/Sidebar.h"
#include "support/AudioFixtures.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "Version.h"

namespace quavel {
namespace {

int topLevelsNamed(const std::string& id) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromStdString(id) && w->isVisible()) ++n;
    return n;
}

using test::RealShell;

TEST(WindowsTest, EachIdentifierOpensOneWindowWithItsSizeOnTheScreen) {
    test::ScopedLanguage spanish("es");
    test::ShellFixture shell;
    struct Case {
        std::string id;
        QString title;
        QSize size;  // default size; empty: follows its content
    };
    const Case cases[] = {
        {"main", "Quavel", {1380, 860}},
        {"player-full", "Quavel Player", {1500, 940}},
        {"player-mini", "Mini reproductor", {}},
        {"creator", "Acerca del creador", {760, 780}},
        {"manual", "Manual de Quavel", {1100, 780}},
        {"nowplaying", "Reproduciendo", {1180, 800}},
        {"tower", "Torre Hi-Fi", {860, 1240}},
        {"airplay", "AirPlay", {}},
        {"remote", "Mando del iPhone", {}},
        {"settings", "Ajustes", {}},
    };
    WindowRegistry& windows = shell.app->windows();
    ASSERT_EQ(windows.ids().size(), std::size(cases));
    for (const Case& c : cases) {
        QWidget* first = windows.open(c.id);
        ASSERT_NE(first, nullptr) << c.id;
        QWidget* second = windows.open(c.id);
        EXPECT_EQ(first, second) << c.id;
        EXPECT_EQ(topLevelsNamed(c.id), 1) << c.id;
        EXPECT_EQ(first->windowTitle(), c.title) << c.id;
        // The whole frame on the laptop's screen, minimum included.
        const QRect screen = first->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(first->frameGeometry())) << c.id;
        const QSize room = screen.size() - (first->frameGeometry().size() - first->size());
        EXPECT_TRUE(first->minimumSize().boundedTo(room) == first->minimumSize()) << c.id;
        if (c.size.isEmpty()) {
            // Exactly as large as its content, and not resizable.
            EXPECT_EQ(first->size(), first->sizeHint()) << c.id;
            EXPECT_EQ(first->minimumSize(), first->maximumSize()) << c.id;
        } else if (c.size.boundedTo(room) == c.size) {
            EXPECT_EQ(first->size(), c.size) << c.id;
        } else {
            // Scaled down with its proportions, or to its minimum where that is wider.
            const QSize scaled = c.size.scaled(room, Qt::KeepAspectRatio);
            EXPECT_LE(std::abs(first->height() - scaled.height()), 1) << c.id;
            EXPECT_LE(std::abs(first->width() - std::max(scaled.width(), first->minimumWidth())), 1) << c.id;
        }
    }
    EXPECT_EQ(windows.open("no-such-window"), nullptr);

    // A closed window is made anew by the next open.
    QPointer<QWidget> tower = windows.window("tower");
    tower->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tower);
    EXPECT_EQ(windows.window("tower"), nullptr);
    EXPECT_NE(windows.open("tower"), nullptr);
}

// The About window's footer carries the build the program was made as.
TEST(WindowsTest, AboutFooterNamesTheBuild) {
    test::ShellFixture shell;
    QWidget* about = shell.app->windows().open("creator");
    ASSERT_NE(about, nullptr);
    auto* version = about->findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Quavel %1 · build %2").arg(QCoreApplication::applicationVersion()).arg(kBuild));
    about->resize(760, 700);
    if (auto* page = about->findChild<QScrollArea*>()) page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    test::saveScreenshot(*about, "about-footer");
}

TEST(WindowsTest, EscapeClosesSecondaryWindowsAndControlWClosesAnyWindow) {
    // The real player and library windows, with what they hold: a key their
    // controls take for themselves never closes them.
    RealShell real(test::makeTempDir("db") + "/library.sqlite");
    real.shell.launch();
    WindowRegistry& windows = real.shell.app->windows();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const std::string& id : windows.ids()) {
        if (id == "main") continue;
        for (const Key& k : {Key{Qt::Key_Escape, Qt::NoModifier}, Key{Qt::Key_W, Qt::ControlModifier}}) {
            QPointer<QWidget> w = windows.open(id);
            ASSERT_TRUE(w) << id;
            ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << id;
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.data(), k.key, k.modifiers);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(w) << id << " " << k.key;
        }
    }
    // The main window: Escape leaves it, Control-W closes it as its close button does.
    QPointer<QWidget> main = windows.open("main");
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    QTest::keyClick(main->focusWidget() ? main->focusWidget() : main.data(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main);
}

// A main window left maximised opens maximised after a restart; one put back
// to its size opens at it.
TEST(WindowsTest, AMaximisedMainWindowComesBackMaximised) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isMaximized());
    main->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isMaximized(); }, 2000));
    shell.restart();
    main = shell.launch();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->isMaximized(); }, 2000));
    main->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->isMaximized(); }, 2000));
    shell.restart();
    main = shell.launch();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));  // on the screen as it comes back
    EXPECT_FALSE(main->isMaximized());
}

// Each resizable window, resized and moved, opens at that size and place
// after the program quit and started again, under a window manager; one left
// partly off the screen comes back whole on it.
TEST(WindowsTest, ResizableWindowsComeBackAtTheSizeAndPlaceTheyWereLeft) {
    if (!test::onADisplay(true)) return;
    RealShell real(test::makeTempDir("db") + "/library.sqlite");
    real.shell.launch();
    enum class Left {
        smaller,             // narrower and lower than it opened, elsewhere
        leastAtFullHeight,   // as narrow as it goes, as tall as the screen lets it be, at its top
        partlyOff,           // smaller, partly off the screen's right edge
    };
    const struct {
        std::string id;
        Left left;
    } cases[] = {{"main", Left::leastAtFullHeight}, {"player-full", Left::smaller}, {"nowplaying", Left::smaller},
                 {"tower", Left::smaller},          {"manual", Left::smaller},      {"creator", Left::partlyOff}};
    std::vector<std::string> ids;
    std::map<std::string, QRect> left;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& id = cases[i].id;
        ids.push_back(id);
        QWidget* w = real.shell.app->windows().open(id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << id;
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() != w->geometry(); })) << id << ": no frame";
        const QRect area = w->screen()->availableGeometry();
        const QSize decorations = w->frameGeometry().size() - w->size();
        const QSize size = cases[i].left == Left::leastAtFullHeight
                               ? QSize(w->minimumWidth(), area.height() - decorations.height())
                               : (w->size() - QSize(80, 60)).expandedTo(w->minimumSize()).expandedTo(w->minimumSizeHint());
        const QPoint place = cases[i].left == Left::partlyOff      ? QPoint(area.right() - size.width() / 2, area.top() + 40)
                             : cases[i].left == Left::smaller      ? area.topLeft() + QPoint(int(20 + 12 * i), int(16 + 10 * i))
                                                                   : area.topLeft();
        // A change made while the window is still being placed is undone by
        // the placing; the user's comes after it.
        const auto there = [&] { return w->size() == size && w->pos() == place; };
        for (int attempt = 0; attempt < 2 && !there(); ++attempt) {
            w->resize(size);
            w->move(place);
            (void)QTest::qWaitFor(there, 2000);
        }
        ASSERT_EQ(w->size(), size) << id;
        left[id] = w->geometry();
    }
    real.shell.restart();
    real.shell.launch();
    for (const std::string& id : ids) {
        QWidget* w = real.shell.app->windows().open(id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << id;
        const QRect area = w->screen()->availableGeometry();
        if (area.contains(left[id])) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->geometry() == left[id] && area.contains(w->frameGeometry()); }))
                << id << ": left at " << left[id].x() << "," << left[id].y() << " " << left[id].width() << "x"
                << left[id].height() << ", back at " << w->geometry().x() << "," << w->geometry().y() << " "
                << w->width() << "x" << w->height() << ", its frame's top at " << w->frameGeometry().y();
        } else {
            // Moved onto the screen, as large as it was left.
            EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(w->frameGeometry()); })) << id;
            EXPECT_EQ(w->size(), left[id].size()) << id;
        }
    }
}

// A window left as it first opened, as tall as the screen lets it be, comes
// back at that size and place: the frame guessed before the window manager
// draws one (taller than its own) does not shrink it.
TEST(WindowsTest, AWindowLeftAsTallAsTheScreenComesBackAsItWas) {
    if (!test::onADisplay(true)) return;
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRect area = main->screen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->frameGeometry().height() == area.height(); }, 30000))
        << main->frameGeometry().height() << " of " << area.height();
    const QRect left = main->geometry();
    shell.restart();
    main = shell.launch();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->geometry() == left; }, 5000))
        << "left at " << left.x() << "," << left.y() << " " << left.width() << "x" << left.height() << ", back at "
        << main->x() << "," << main->y() << " " << main->width() << "x" << main->height();
}

TEST(WindowsTest, MainWindowContentHasItsMinimumSize) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    auto* window = qobject_cast<QMainWindow*>(main);
    ASSERT_NE(window, nullptr);
    window->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(window->centralWidget()->width(), 1060);
    EXPECT_GE(window->centralWidget()->height(), 660);
    EXPECT_FALSE(window->menuBar()->actions().isEmpty());
    EXPECT_NE(qobject_cast<ContentView*>(window->centralWidget()), nullptr);
}

TEST(WiringTest, RunsInItsOrderEachTimeTheMainWindowIsShown) {
    test::ShellFixture shell;
    shell.settings->set("cassetteWidget.shown", true);
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    const test::Log once{"startLocalApi",         "attachRemoteLibrary", "startDiscovery", "linkRadio",
                         "bootstrapRemoteServer", "setCassettePlayer",   "showCassette"};
    EXPECT_EQ(shell.log, once);
    EXPECT_TRUE(shell.services.panel);

    // The main window closed and opened again: the wiring runs again, but the
    // widget, which has its panel now, is not shown a second time.
    shell.log.clear();
    main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(shell.app->windows().open("main"), nullptr);
    const test::Log again{"startLocalApi",         "attachRemoteLibrary", "startDiscovery", "linkRadio",
                          "bootstrapRemoteServer", "setCassettePlayer"};
    EXPECT_EQ(shell.log, again);

    // The delegate's closures reach the player.
    shell.log.clear();
    shell.app->delegate().onSpace();
    shell.app->delegate().onTerminate();
    EXPECT_EQ(shell.log, (test::Log{"togglePlay", "shutdown"}));
}

TEST(WiringTest, ARebuiltLibraryDatabaseIsToldOnceInTheErrorBanner) {
    const std::string file = test::makeTempDir("db") + "/library.sqlite";
    ASSERT_TRUE(test::writeFile(file, std::string(4096, 'Z')));  // no database
    RealShell real(file);
    Player& player = real.player;
    test::ShellFixture& shell = real.shell;
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(player.lastError(),
              Loc::translate("No se podía leer la base de datos de la biblioteca; se reconstruye a partir de tus carpetas."));

    // The main window shown again: the wiring runs again, the notice does not.
    player.setLastError(std::nullopt);
    main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(shell.app->windows().open("main"), nullptr);
    EXPECT_FALSE(player.lastError());
}

TEST(WiringTest, CassetteStaysHiddenUnlessItWasShownLastTime) {
    test::ShellFixture shell;
    shell.launch();
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "showCassette"), 0);
}

TEST(DelegateTest, LaunchShowsTheCardAndChecksForUpdatesAfterFourSeconds) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_NE(shell.splash.panel(), nullptr);
    EXPECT_FALSE(shell.splash.done());
    EXPECT_EQ(main->windowOpacity(), 0.0);  // hidden behind the launch card
    ASSERT_EQ(shell.appTimers.size(), 1u);
    EXPECT_EQ(shell.appTimers[0].seconds, 4.0);
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "checkUpdatesAtLaunch"), 0);
    shell.appTimers[0].fn();
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "checkUpdatesAtLaunch"), 1);
    ASSERT_EQ(shell.effects.timers.size(), 1u);
    EXPECT_EQ(shell.effects.timers[0].seconds, 5.0);
    shell.effects.timers[0].fn();
    EXPECT_EQ(main->windowOpacity(), 1.0);
}

TEST(DelegateTest, QuitRunsTheShutdownOnceAndNothingBeforeTheWiring) {
    {
        test::ShellFixture shell;
        shell.app->delegate().willTerminate();  // no main window yet: no player work
        EXPECT_TRUE(shell.log.empty());
    }
    test::ShellFixture shell;
    shell.launch();
    shell.log.clear();
    shell.app->delegate().willTerminate();
    shell.app->delegate().willTerminate();
    EXPECT_EQ(shell.log, (test::Log{"shutdown"}));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

// What the README says of closing windows: another open Quavel window keeps
// the program (and its music) going when the main window closes; closing the
// last window quits, with the tray icon shown too (an icon over D-Bus, as
// here, is no window of its own).
TEST(DelegateTest, ClosingTheLastWindowQuitsAndAnotherWindowKeepsItRunning) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    QWidget* nowPlaying = shell.app->windows().open("nowplaying");
    ASSERT_NE(nowPlaying, nullptr);
    ASSERT_TRUE(shell.app->tray().wanted());
    bool runningAfterMain = false;
    QTimer::singleShot(0, main, [&] {
        main->close();
        QTimer::singleShot(300, nowPlaying, [&] {
            runningAfterMain = true;
            nowPlaying->close();
        });
    });
    QTimer::singleShot(20000, [] { QApplication::exit(2); });  // the program did not quit
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(runningAfterMain) << "closing the main window quit with the now-playing window open";
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "shutdown"), 1);
}

TEST(AppearanceTest, SettingValuesAndTheDesktopScheme) {
    using Scheme = DesktopPortal::ColorScheme;
    struct Case {
        std::string value;
        std::optional<Scheme> desktop;
        bool paletteDark;
        bool dark;
    };
    const Case cases[] = {
        {"dark", Scheme::light, false, true},
        {"light", Scheme::dark, true, false},
        {"auto", Scheme::dark, false, true},
        {"auto", Scheme::light, true, false},
        {"auto", Scheme::noPreference, true, false},
        {"auto", std::nullopt, true, true},  // no portal: the desktop palette decides
        {"auto", std::nullopt, false, false},
        {"", Scheme::light, false, true},      // anything else is dark
        {"Dark", Scheme::light, false, true},  // case matters
        {"LIGHT", Scheme::light, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppearanceRule::darkFor(c.value, c.desktop, c.paletteDark), c.dark) << c.value;
    EXPECT_EQ(DesktopPortal::schemeFromValue(1), Scheme::dark);
    EXPECT_EQ(DesktopPortal::schemeFromValue(2), Scheme::light);
    EXPECT_EQ(DesktopPortal::schemeFromValue(7), Scheme::noPreference);
}

TEST(AppearanceTest, FollowsTheSettingWhileTheAppRuns) {
    test::ShellFixture shell;
    Theme::setDark(false);
    shell.launch();
    EXPECT_TRUE(Theme::isDark());  // nothing stored: dark
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(18, 20, 24));
    shell.settings->set("appearance", "light");
    EXPECT_FALSE(Theme::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(242, 239, 232));
    // An open window takes the new colours at once.
    QWidget* tower = shell.app->windows().open("tower");
    EXPECT_EQ(tower->grab().toImage().pixelColor(2, 2), QColor(242, 239, 232));
    shell.settings->set("appearance", "dark");
    EXPECT_EQ(tower->grab().toImage().pixelColor(2, 2), QColor(18, 20, 24));
    shell.desktopScheme = DesktopPortal::ColorScheme::dark;
    shell.settings->set("appearance", "auto");
    EXPECT_TRUE(Theme::isDark());
    shell.settings->set("appearance", "dark");
}

// The main window is built in the stored appearance, not in the dark one and
// then half recoloured, and follows a change while it is open.
TEST(AppearanceTest, TheMainWindowOpensInTheStoredAppearanceAndFollowsIt) {
    test::ShellFixture shell;
    shell.settings->set("appearance", "light");
    QWidget* main = shell.launch();
    ASSERT_TRUE(main);
    auto* sidebar = main->findChild<Sidebar*>();
    ASSERT_TRUE(sidebar);
    const auto sidebarColour = [&] {
        QWidget* view = sidebar->viewport();
        return view->grab().toImage().pixelColor(2, view->height() - 3);
    };
    const QColor light = Theme::dyn(ThemePalette::panel, false), dark = Theme::dyn(ThemePalette::panel, true);
    EXPECT_EQ(sidebarColour(), light);
    shell.settings->set("appearance", "dark");
    EXPECT_EQ(sidebarColour(), dark);
    shell.settings->set("appearance", "light");
    EXPECT_EQ(sidebarColour(), light);
    shell.settings->set("appearance", "dark");
}

TEST(TrayTest, IconFollowsTheSetting) {
    // The panel shows a player: the shell gets a real one.
    test::PlayerHarness harness;
    PlayerLink link(harness.start());
    test::ShellFixture shell(&link);
    TrayIcon& tray = shell.app->tray();
    EXPECT_TRUE(tray.wanted());  // nothing stored: shown
    EXPECT_NE(tray.icon(), nullptr);
    shell.settings->set("menuBarIcon", false);
    EXPECT_EQ(tray.icon(), nullptr);
    shell.settings->set("menuBarIcon", true);
    ASSERT_NE(tray.icon(), nullptr);
    tray.togglePanel();
    ASSERT_NE(tray.panel(), nullptr);
    EXPECT_TRUE(tray.panel()->isVisible());
}

// Not a check: the main window and two placeholder windows, for review.
TEST(WindowsTest, Screenshots) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    main->setWindowOpacity(1.0);
    EXPECT_FALSE(test::saveScreenshot(*main, "main-window").isEmpty());
    EXPECT_FALSE(test::saveScreenshot(*shell.app->windows().open("player-mini"), "player-mini").isEmpty());
}

}  // namespace
}  // namespace quavel
