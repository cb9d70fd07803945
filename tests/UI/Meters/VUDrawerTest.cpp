// The meters drawer: what it shows for each setting, that it follows the
// settings at once, that it costs the frame clock nothing while hidden, that
// it shows the playing audio, and screenshots in both appearances.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include <cmath>

#include "MeterFixture.h"
#include "Platform/Settings.h"
#include "UI/Kit/Theme.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/VUDrawer.h"
#include "UI/Meters/VUMeterFace.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// The tests make their drawers from the models in f. A test's locals are destroyed before the
// fixture, so those models outlive the drawers that point to them.
class VUDrawerTest : public ::testing::Test {
protected:
    // Returns the drawer still hidden, so that each test decides when show() puts its instruments
    // on the frame clock.
    std::unique_ptr<VUDrawer> make(int width = 1400) {
        auto d = std::make_unique<VUDrawer>(
            VUDrawer::Models{&f.player(), f.harness.settings.get(), f.frames.get(), f.tap.get()});
        d->resize(width, VUDrawer::kHeight);
        return d;
    }
    test::MeterFixture f;
};

TEST_F(VUDrawerTest, InstrumentsFollowTheSettings) {
    auto d = make();
    d->show();
    // Nothing stored: spectrum, two green meters, cassette.
    ASSERT_TRUE(d->spectrum() && d->deck());
    EXPECT_EQ(d->theme(), VUTheme::green);
    EXPECT_EQ(d->height(), 200);
    EXPECT_EQ(d->face(0)->height(), 172);
    EXPECT_LT(d->spectrum()->x(), d->face(0)->x());
    EXPECT_LT(d->face(1)->x(), d->deck()->x());

    Settings& s = *f.harness.settings;
    struct Case {
        const char* raw;
        VUTheme theme;
    };
    // "Amber" follows "blue" on purpose: the drawer must fall back to green for a name it does not
    // know, capitals included, and neither keep the blue it had nor match "amber".
    for (const Case& c : {Case{"blue", VUTheme::blue}, Case{"Amber", VUTheme::green}, Case{"ivory", VUTheme::ivory}}) {
        s.set("vuTheme", c.raw);
        EXPECT_EQ(d->theme(), c.theme) << c.raw;
        EXPECT_EQ(d->face(1)->face().theme, c.theme) << c.raw;
    }
    // Both changes act inside set(), without a turn of the event loop. A switched-off instrument's
    // accessor returns null, so pointers taken earlier must not be kept across a change of these
    // settings.
    s.set("showSpectrum", false);
    s.set("showCassette", false);
    EXPECT_EQ(d->spectrum(), nullptr);
    EXPECT_EQ(d->deck(), nullptr);
    // The two meters alone sit in the middle.
    const int left = d->face(0)->geometry().left(), right = d->width() - d->face(1)->geometry().right() - 1;
    // QRect::right() is the last column inside, hence the extra 1: a face at x 700 and 302 wide
    // has right() 1001, and 1400 - 1001 - 1 leaves the 398 columns beside it. One pixel of
    // difference is allowed for a remainder that does not halve.
    EXPECT_LE(std::abs(left - right), 1);
    s.set("showCassette", true);
    s.set("showSpectrum", true);
    EXPECT_NE(d->deck(), nullptr);
    EXPECT_NE(d->spectrum(), nullptr);

    // Narrow windows shrink the instruments but keep them in the drawer.
    auto narrow = make(900);
    narrow->show();
    ASSERT_TRUE(narrow->spectrum() && narrow->deck());
    EXPECT_LE(narrow->deck()->geometry().right(), 900 - 22);
    EXPECT_GE(narrow->spectrum()->width(), 200);
}

TEST_F(VUDrawerTest, SettingsButtonOffersTheVisualsMenu) {
    // Set before the drawer is made, so that texts taken during its construction are Spanish too.
    test::ScopedLanguage spanish("es");
    auto d = make();
    QToolButton* b = d->settingsButton();
    EXPECT_EQ(b->toolTip(), "Ajustes del modo visual");
    ASSERT_NE(b->menu(), nullptr);
    QStringList texts;
    for (QAction* a : b->menu()->actions()) texts << (a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(texts, (QStringList{"Color del VU", "Referencia 0 VU", "—", "Analizador de espectro", "Casete"}));
    // The index counts the divider: 0 colour, 1 reference, 2 divider, 3 spectrum. The switch
    // starts on, so one trigger turns it off, and the drawer drops the view at once.
    b->menu()->actions()[3]->trigger();
    EXPECT_EQ(d->spectrum(), nullptr);
}

TEST_F(VUDrawerTest, CostsNothingWhileHidden) {
    auto d = make();
    EXPECT_EQ(f.frames->handlerCount(), 0u);  // never shown
    d->show();
    EXPECT_EQ(f.frames->handlerCount(), 3u);  // needles, spectrum, cassette
    f.harness.settings->set("showCassette", false);
    EXPECT_EQ(f.frames->handlerCount(), 2u);
    d->hide();
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    EXPECT_FALSE(f.frames->running());
    d->show();
    // Two and not three: the cassette was switched off above, and showing the drawer again does
    // not bring it back.
    EXPECT_EQ(f.frames->handlerCount(), 2u);
    // Destroyed while still shown, so the destructor itself has to take the handlers off a clock
    // that lives on in the fixture.
    d.reset();
    EXPECT_EQ(f.frames->handlerCount(), 0u);
}

TEST_F(VUDrawerTest, CostsNothingWhileItsWindowIsMinimised) {
    QWidget window;
    window.resize(1400, 260);
    auto* d = new VUDrawer({&f.player(), f.harness.settings.get(), f.frames.get(), f.tap.get()}, &window);
    d->setGeometry(0, 30, 1400, VUDrawer::kHeight);
    window.show();
    EXPECT_EQ(f.frames->handlerCount(), 3u);
    window.showMinimized();
    // The change of window state can arrive as an event, so the loop has to turn before the
    // handlers are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    EXPECT_FALSE(f.frames->running());
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.frames->handlerCount(), 3u);
}

void playMusic(test::MeterFixture& f) {
    f.play(-6);
    auto& scope = f.harness.engine->scope;
    for (size_t i = 0; i < scope.size(); ++i) {
        const double t = double(i) / 44100;
        scope[i] = float(0.3 * std::sin(2 * M_PI * 80 * t) + 0.2 * std::sin(2 * M_PI * 440 * t) +
                         0.08 * std::sin(2 * M_PI * 2500 * t) + 0.03 * std::sin(2 * M_PI * 9000 * t));
    }
    // As levels, 10·log10(0.09) is about -10.5 dB and 10·log10(0.05) about -13 dB, which puts the
    // left needle above the right one.
    f.harness.engine->nextMeanSquares = {0.09f, 0.05f};
    // Only the left peak is near full scale: its lamp must light at -0.5 dB and the right one stay
    // dark at -4 dB.
    f.harness.player->live().setPeaksDB({-0.5f, -4.0f});
}

TEST_F(VUDrawerTest, ShowsThePlayingAudio) {
    auto d = make();
    d->show();
    playMusic(f);
    // 40 frames of 1/60 s are two thirds of a second, time for the needles to rise from rest.
    f.run(40);
    EXPECT_GT(d->face(0)->face().deflection, d->face(1)->face().deflection);
    EXPECT_GT(d->face(1)->face().deflection, 0.5);
    EXPECT_TRUE(d->face(0)->face().peak);
    EXPECT_FALSE(d->face(1)->face().peak);
    EXPECT_TRUE(d->deck()->state().playing);
    EXPECT_GT(d->deck()->state().levels[0], d->deck()->state().levels[1]);
    EXPECT_LT(d->deck()->state().leftAngle, 0);

    for (bool dark : {true, false}) {
        // The appearance is shared by the whole program, so it is set before the window is built
        // and put back to dark after the loop.
        Theme::setDark(dark);
        QWidget window;
        window.setPalette(Theme::palette(dark));
        window.setAutoFillBackground(true);
        window.resize(1400, 260);
        auto* drawer = new VUDrawer({&f.player(), f.harness.settings.get(), f.frames.get(), f.tap.get()}, &window);
        // The drawer covers rows 30 to 229 of 260, so the picture also shows a strip of the
        // window's own background above and below it.
        drawer->setGeometry(0, 30, 1400, VUDrawer::kHeight);
        window.show();
        f.run(40);
        EXPECT_FALSE(test::saveScreenshot(window, dark ? "meters_drawer_dark" : "meters_drawer_light").isEmpty());
        window.resize(960, 260);
        // The window has no layout, so the drawer does not follow its resize and is narrowed by
        // hand.
        drawer->setGeometry(0, 30, 960, VUDrawer::kHeight);
        EXPECT_FALSE(
            test::saveScreenshot(window, dark ? "meters_drawer_narrow_dark" : "meters_drawer_narrow_light").isEmpty());
    }
    Theme::setDark(true);
}

}  // namespace
}  // namespace quavel
