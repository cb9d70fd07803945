// The AirPlay window: which layout it shows, what its buttons do to the
// player, its width, what it says when there is no speaker or the sound
// server cannot look for one, and the speaker picker's menu. Screenshots of
// both layouts, dark and light.

#include <gtest/gtest.h>

#include <atomic>

#include <QAction>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Player/PlayerHarness.h"
#include "UI/AirPlay/AirPlayWindow.h"
#include "UI/Kit/Theme.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

// Builds the window over a scripted player, with a recording renderer in the place of AirPlay and
// lambdas in the place of the sound server. A test sets its conditions first, calls start(),
// drives the player or clicks a button, and then checks the renderer, the engine's commands and
// the visible texts. The picker's choice goes into a field of the fixture, while the discovery
// count is shared because a thread may still hold it after the test. The window is declared after
// the harness and so is destroyed before the player it refers to.
class AirPlayWindowTest : public ::testing::Test {
protected:
    // Set cannotDiscover and harness.airPlayUnavailable before calling this. The discover callback
    // takes a copy of cannotDiscover here, so a later change to the field would not reach the
    // window.
    void start(bool withDevice) {
        harness.airPlay = airPlay;
        if (withDevice) {
            harness.backend.add(test::device("hw:E30", "Topping E30"));
            harness.settings->set("deviceUID", "hw:E30");
        }
        harness.start();
        AirPlaySpeakerPicker::Speakers speakers;
        speakers.list = [] {
            return std::vector<AirPlaySpeaker>{{"raop_sink.salon", "Salón (AirPort Express)"}, {"raop_sink.cocina", "Cocina"}};
        };
        speakers.current = [this] { return chosen; };
        speakers.choose = [this](const std::string& sink) { chosen = sink; };
        // Asked on a thread of the window's own, which may outlive the test.
        speakers.discover = [asked = discoveries, answer = cannotDiscover] {
            // The counter is atomic because this runs on another thread, and the captured shared
            // pointer keeps it alive without touching the fixture.
            ++*asked;
            // An empty optional means the server can look for speakers; a string is the reason it
            // cannot, which the window shows.
            return answer;
        };
        window = std::make_unique<AirPlayWindow>(*harness.player, std::move(speakers));
    }
    // Matches part of a text, so a test can give just the beginning of a longer message. Texts
    // that are not visible do not count, which lets a test also check that something is hidden.
    bool shows(const std::string& text) {
        for (const QString& t : test::visibleTexts(window.get()))
            if (t.toStdString().find(text) != std::string::npos) return true;
        return false;
    }
    void screenshots(const QString& name) {
        for (bool dark : {true, false}) {
            Theme::setDark(dark);
            window->adjustSize();
            test::saveScreenshot(*window, name + (dark ? "-dark" : "-light"));
        }
        // The theme is set through a static call, not on this window, so the dark one is put back
        // for whatever runs next.
        Theme::setDark(true);
    }

    test::PlayerHarness harness;
    std::shared_ptr<test::RecordingRenderer> airPlay = std::make_shared<test::RecordingRenderer>();
    std::unique_ptr<AirPlayWindow> window;
    // Starts as Cocina so that Salón is unchecked in the picker's menu, and choosing it is a
    // visible change.
    std::string chosen = "raop_sink.cocina";
    std::shared_ptr<std::atomic<int>> discoveries = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> cannotDiscover;
};

TEST_F(AirPlayWindowTest, MovesPlaybackToAirPlayAndBack) {
    start(true);
    harness.player->play(test::numberedTracks(3), 1);
    harness.engine->next = test::PlayerHarness::playing(1, 20);
    // The scripted status, track 1 at 20 seconds, reaches the player through this tick.
    harness.player->tick();
    window->show();
    EXPECT_FALSE(window->showsActive());
    EXPECT_TRUE(shows("Quavel está sonando por Topping E30."));
    EXPECT_FALSE(shows("Activo"));
    screenshots("airplay-window-idle");

    QTest::mouseClick(window->moveButton(), Qt::LeftButton);
    EXPECT_EQ(harness.player->renderer(), airPlay);
    ASSERT_FALSE(airPlay->commands().empty());
    // The first command to AirPlay carries the same track and position the engine last reported,
    // (1, 20), so the music continues instead of starting over.
    EXPECT_EQ(airPlay->commands().front(), CoreCommand::play(1, 20));
    EXPECT_TRUE(window->showsActive());
    EXPECT_TRUE(shows("Activo"));
    EXPECT_EQ(window->backButton()->text(), QStringLiteral("Volver a Topping E30"));
    screenshots("airplay-window-active");

    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    // A null renderer means the local output is in use.
    EXPECT_EQ(harness.player->renderer(), nullptr);
    EXPECT_FALSE(window->showsActive());
}

// Sized to its content, as the application opens it, it keeps its width
// whichever layout it shows.
TEST_F(AirPlayWindowTest, KeepsItsWidthInBothLayouts) {
    start(true);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window->setFixedSize(window->sizeHint());
    window->show();
    EXPECT_EQ(window->width(), AirPlayWindow::kWidth);
    harness.player->startAirPlay();
    // Applies the pending layout change at once; otherwise the width could be read before the new
    // layout has taken effect.
    window->layout()->activate();
    EXPECT_TRUE(window->showsActive());
    EXPECT_EQ(window->width(), AirPlayWindow::kWidth);
    EXPECT_TRUE(shows("Pulsa el botón y elige el altavoz AirPlay al que enviar la música."));
    harness.player->stopAirPlay();
    window->layout()->activate();
    EXPECT_EQ(window->width(), AirPlayWindow::kWidth);
}

// No speaker to send to: the music plays on here and the window says why.
TEST_F(AirPlayWindowTest, WithoutASpeakerTheMusicStaysAndTheWindowSaysWhy) {
    harness.airPlayUnavailable = [] { return std::optional<std::string>("No se encuentra ningún altavoz AirPlay"); };
    start(true);
    harness.player->play(test::numberedTracks(3), 1);
    harness.engine->next = test::PlayerHarness::playing(1, 20);
    // Dropping the commands sent by play() leaves the later check to cover just what the click
    // causes: nothing, so the local playback is not interrupted.
    harness.engine->commands.clear();
    window->show();
    QTest::mouseClick(window->moveButton(), Qt::LeftButton);
    EXPECT_EQ(harness.player->renderer(), nullptr);
    EXPECT_TRUE(harness.engine->commands.empty());
    EXPECT_FALSE(window->showsActive());
    EXPECT_TRUE(shows("No se encuentra ningún altavoz AirPlay"));
    screenshots("airplay-window-no-speaker");
}

// The sound server is asked to look for speakers once, when the window opens.
TEST_F(AirPlayWindowTest, SaysWhenTheSoundServerCannotLookForSpeakers) {
    cannotDiscover = "el servidor de sonido no pudo cargar su módulo de AirPlay (Module initialization failed)";
    start(true);
    // The spy is connected before the window opens, since discovery may finish during show().
    QSignalSpy discovered(window.get(), &AirPlayWindow::discovered);
    window->show();
    // wait() reports only a signal that arrives while it waits, so one that has already been
    // counted must be looked at first.
    ASSERT_TRUE(discovered.count() > 0 || discovered.wait(5000));
    EXPECT_EQ(*discoveries, 1);
    EXPECT_TRUE(shows("No se pueden buscar altavoces AirPlay: el servidor de sonido no pudo cargar su módulo"));
    screenshots("airplay-window-no-discovery");
}

TEST_F(AirPlayWindowTest, NothingPlayingMovesOnlyTheQueueAndNamesTheLocalOutput) {
    start(false);
    harness.player->play(test::numberedTracks(2), 0);
    harness.engine->next = CoreStatus{};
    EXPECT_TRUE(shows("Quavel sonará por la salida local."));
    QTest::mouseClick(window->moveButton(), Qt::LeftButton);
    EXPECT_EQ(harness.player->renderer(), airPlay);
    // The renderer has changed, but with nothing playing there is no position to carry over, so no
    // play command is sent.
    EXPECT_TRUE(airPlay->commands().empty());
    EXPECT_EQ(window->backButton()->text(), QStringLiteral("Volver a la salida local"));
}

// It says where the music sounds while it sounds, and where it will while
// nothing sounds (stopped or paused): never "playing" when nothing plays.
TEST_F(AirPlayWindowTest, SaysWhereTheMusicSoundsOrWill) {
    struct Case {
        const char* name;
        CoreStatus status;
        const char* spanish;
        const char* english;
    };
    // The third argument of playing() makes it paused. Paused and stopped expect the same
    // sentence, in the future tense.
    const std::vector<Case> cases = {
        {"playing", test::PlayerHarness::playing(1, 20), "Quavel está sonando por Topping E30.",
         "Quavel is playing through Topping E30."},
        {"paused", test::PlayerHarness::playing(1, 20, true), "Quavel sonará por Topping E30.",
         "Quavel will play through Topping E30."},
        {"stopped", CoreStatus{}, "Quavel sonará por Topping E30.", "Quavel will play through Topping E30."},
    };
    start(true);
    harness.player->play(test::numberedTracks(3), 1);
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        // The window is built again inside the language scope so that its texts are made in that
        // language. The Speakers fields are given by position: list, current, choose and discover.
        // The empty ones are not needed, as this test does not open the picker.
        window = std::make_unique<AirPlayWindow>(*harness.player, AirPlaySpeakerPicker::Speakers{{}, [] { return std::string(); }, {}, [] {
            return std::optional<std::string>();
        }});
        window->show();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ", " + c.name);
            harness.engine->next = c.status;
            harness.player->tick();
            // One side is a std::string so that the characters are compared; two const char
            // pointers would compare addresses.
            EXPECT_TRUE(shows(language == std::string("es") ? c.spanish : c.english));
        }
        screenshots(QStringLiteral("airplay-window-nothing-playing-%1").arg(QLatin1String(language)));
    }
}

TEST_F(AirPlayWindowTest, ThePickerListsTheAirPlaySpeakersAndChoosesOne) {
    start(true);
    harness.player->startAirPlay();
    QSignalSpy listed(window->picker(), &AirPlaySpeakerPicker::listed);
    window->picker()->openMenu();
    // The list arrives after openMenu() has returned, so the menu can be read once this signal has
    // come.
    ASSERT_TRUE(listed.wait(5000));
    QStringList titles;
    QAction* salon = nullptr;
    for (QAction* a : window->picker()->menu()->actions()) {
        if (a->isSeparator()) continue;
        titles << a->text();
        if (a->text().startsWith(QStringLiteral("Salón"))) salon = a;
    }
    // The speakers keep the order of the list callback, and the server's default output comes
    // after them.
    EXPECT_EQ(titles, (QStringList{"Salón (AirPort Express)", "Cocina", "Salida predeterminada del servidor de sonido"}));
    ASSERT_TRUE(salon);
    EXPECT_FALSE(salon->isChecked());
    salon->trigger();
    // The choice is stored as the sink's id, not as the title shown in the menu.
    EXPECT_EQ(chosen, "raop_sink.salon");
}

}  // namespace
}  // namespace quavel
