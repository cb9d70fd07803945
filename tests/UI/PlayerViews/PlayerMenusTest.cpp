// The player windows' menus and time slider over a real Player on a scripted
// engine: the output picker's entries and check marks, its choices, the more
// menu's entries, and the gold seek bar's seek on release.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Player/PlayerHarness.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "Network/CastPins.h"
#include "UI/PlayerViews/OutputPicker.h"
#include "UI/PlayerViews/PlayerMoreMenu.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using K = OutputPicker::Entry::Kind;

NetworkDevice renderer(const std::string& id, const std::string& name, bool cast) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    if (cast) d.kind = NetworkDevice::Cast{};
    else d.kind = NetworkDevice::UPnP{"http://127.0.0.1:1/ctl", std::nullopt};
    return d;
}

TEST(OutputPicker, EntriesAndCheckMarksFollowIdentities) {
    test::ScopedLanguage spanish("es");
    const std::vector<AudioDevice> devices = {test::device("hw:CARD=DAC,DEV=0", "USB DAC"),
                                              test::device("default", "USB DAC")};  // same name, other uid
    const NetworkDevice cast = renderer("cast-1", "Cocina", true), upnp = renderer("uuid:1", "Salón", false);
    using E = OutputPicker::Entry;

    // Nothing discovered: devices, one divider, AirPlay.
    EXPECT_EQ(OutputPicker::entries(devices, "default", false, false, std::nullopt, {}),
              (std::vector<E>{{K::local, "USB DAC", false, 0}, {K::local, "USB DAC", true, 1},
                              {K::separator, "", false, 0}, {K::airPlay, "AirPlay\u2026", false, 0}}));
    // A Chromecast plays: only it carries the mark.
    EXPECT_EQ(OutputPicker::entries(devices, "default", true, false, cast, {cast, upnp}),
              (std::vector<E>{{K::local, "USB DAC", false, 0}, {K::local, "USB DAC", false, 1},
                              {K::separator, "", false, 0}, {K::header, "En la red", false, 0},
                              {K::network, "Cocina (Chromecast)", true, 0},
                              {K::network, "Salón (UPnP/DLNA)", false, 1},
                              {K::separator, "", false, 0}, {K::airPlay, "AirPlay\u2026", false, 0}}));
    // AirPlay plays.
    const auto airPlay = OutputPicker::entries(devices, "default", true, true, std::nullopt, {});
    EXPECT_FALSE(airPlay[1].checked);
    EXPECT_TRUE(airPlay.back().checked);
}

class PlayerMenusTest : public ::testing::Test {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    Player& player = start();
    std::vector<std::string> opened;

    Player& start() {
        harness.backend.add(test::device("hw:CARD=DAC,DEV=0", "R&D DAC"));
        harness.backend.add(test::device("quaveltest", "Recorder"));
        harness.settings->set("deviceUID", "quaveltest");
        return harness.start();
    }
    Track track(int64_t id) {
        Track t;
        t.id = id;
        t.path = "/music/" + std::to_string(id) + ".flac";
        t.duration = 200;
        return t;
    }
    CoreStatus status(int index, double position, double duration, bool paused = false) {
        CoreStatus s = test::PlayerHarness::playing(index, position, paused);
        s.duration = duration;
        return s;
    }
};

TEST_F(PlayerMenusTest, OutputChoicesDriveThePlayer) {
    const NetworkDevice salon = renderer("uuid:1", "Salón", false);
    OutputPicker picker(player, {[&] { return std::vector<NetworkDevice>{salon}; },
                                 [this](const std::string& id) { opened.push_back(id); }, {}});
    QMenu* menu = picker.rebuild();
    QStringList titles;
    for (QAction* a : menu->actions()) titles << (a->text().isEmpty() ? "—" : a->text());
    EXPECT_EQ(titles, (QStringList{"R&&D DAC", "Recorder", "—", "En la red", "Salón (UPnP/DLNA)", "—", "AirPlay…"}));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());

    menu->actions()[0]->trigger();
    EXPECT_EQ(player.deviceUID(), "hw:CARD=DAC,DEV=0");
    EXPECT_TRUE(picker.rebuild()->actions()[0]->isChecked());

    picker.rebuild()->actions().back()->trigger();
    EXPECT_TRUE(player.onAirPlay());
    EXPECT_EQ(opened, (std::vector<std::string>{"airplay"}));
    menu = picker.rebuild();
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions().back()->isChecked());

    // A local device again ends the external output.
    menu->actions()[1]->trigger();
    EXPECT_EQ(player.deviceUID(), "quaveltest");
    EXPECT_FALSE(player.renderer());
}

// A Chromecast that presented a new certificate: the menu shows it with the
// action that trusts the new key, which then pins it and uses the device.
TEST_F(PlayerMenusTest, AChromecastWithANewCertificateCanBeTrustedFromTheMenu) {
    Settings settings(test::makeTempDir("pins") + "/settings.json");
    CastPins pins(settings);
    const NetworkDevice cocina = renderer("cast-1", "Cocina", true), salon = renderer("uuid:1", "Salón", false);
    std::vector<std::string> connected;
    harness.player.reset();
    harness.makeNetworkRenderer = [&](const NetworkDevice& d) -> std::shared_ptr<NetworkRenderer> {
        connected.push_back(d.id);
        return nullptr;
    };
    Player& p = harness.start();
    OutputPicker picker(p, {[&] { return std::vector<NetworkDevice>{cocina, salon}; }, {}, [&]() -> CastPins& { return pins; }});
    auto titles = [&] {
        QStringList out;
        for (QAction* a : picker.rebuild()->actions()) out << (a->text().isEmpty() ? "—" : a->text());
        return out;
    };
    const QStringList plain = {"R&&D DAC", "Recorder", "—", "En la red", "Cocina (Chromecast)", "Salón (UPnP/DLNA)",
                               "—", "AirPlay…"};
    EXPECT_EQ(titles(), plain);

    ASSERT_TRUE(pins.admit("cast-1", "Cocina", "11"));
    ASSERT_FALSE(pins.admit("cast-1", "Cocina", "22"));  // renewed: refused, and offered to the user
    const QStringList offered = {"R&&D DAC", "Recorder", "—", "En la red", "Cocina (Chromecast)",
                                 "Confiar en el certificado nuevo de Cocina", "Salón (UPnP/DLNA)", "—", "AirPlay…"};
    EXPECT_EQ(titles(), offered);
    picker.rebuild()->actions()[5]->trigger();
    EXPECT_EQ(connected, std::vector<std::string>{"cast-1"});
    EXPECT_EQ(titles(), plain);
    EXPECT_TRUE(pins.admit("cast-1", "Cocina", "22"));
    // The old key again is a change again: offered, never taken.
    EXPECT_FALSE(pins.admit("cast-1", "Cocina", "11"));
    EXPECT_EQ(titles(), offered);
}

// A refused Chromecast's message says where its new key is trusted: the
// full player (as the View menu names it), whose output button holds the
// entry the message quotes, in either language.
TEST_F(PlayerMenusTest, ARefusedChromecastIsToldWhereItsNewCertificateIsTrusted) {
    for (const char* language : {"es", "en"}) {
        SCOPED_TRACE(language);
        test::ScopedLanguage scoped(language);
        const QString refusal = QString::fromStdString(CastPins::refusal());
        const QString entry = QString::fromStdString(Loc::translate("Confiar en el certificado nuevo de %@", {"Cocina"}));
        const qsizetype open = refusal.indexOf(QRegularExpression(QStringLiteral("[«“]")));
        const qsizetype close = refusal.indexOf(QRegularExpression(QStringLiteral("[»”]")), open + 1);
        ASSERT_GE(open, 0);
        ASSERT_GT(close, open + 1);
        EXPECT_TRUE(entry.startsWith(refusal.mid(open + 1, close - open - 1))) << refusal.toStdString();
        for (const char* place : {"Ver", "Reproductor completo"})
            EXPECT_TRUE(refusal.contains(QString::fromStdString(Loc::translate(place)))) << place;
    }
}

TEST_F(PlayerMenusTest, MoreMenuEntries) {
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> portal;
    int activations = 0;
    PlayerMoreMenu::Actions actions;
    actions.openWindow = [this](const std::string& id) { opened.push_back(id); };
    actions.activate = [&] { ++activations; };
    actions.reveal = {[&](const std::string& path) {
                          portal.push_back(path);
                          return false;  // no portal here: the folder opens instead
                      },
                      [&](const std::string& program, const std::vector<std::string>& args) {
                          started.emplace_back(program, args);
                          return true;
                      }};
    actions.settings = harness.settings.get();
    PlayerMoreMenu more(actions);
    using E = PlayerMoreMenu::Entry;
    EXPECT_EQ(more.action(E::reveal)->text(), "Mostrar en el gestor de archivos");
    EXPECT_FALSE(more.action(E::reveal)->isEnabled());

    // A file name a shell would misread travels as a percent-encoded folder address.
    more.setFile("/music/-rf; it's \"odd\"/01 $(x).flac");
    ASSERT_TRUE(more.action(E::reveal)->isEnabled());
    more.action(E::reveal)->trigger();
    EXPECT_EQ(portal, (std::vector<std::string>{"/music/-rf; it's \"odd\"/01 $(x).flac"}));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "xdg-open");
    EXPECT_EQ(started[0].second, (std::vector<std::string>{"file:///music/-rf;%20it's%20%22odd%22"}));

    more.action(E::nowPlaying)->trigger();
    more.action(E::mini)->trigger();
    more.action(E::main)->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{"nowplaying", "player-mini", "main"}));
    EXPECT_EQ(activations, 1);
    // The cassette widget is not part of this build: asking for it stores nothing.
    more.action(E::cassette)->trigger();
    EXPECT_EQ(harness.settings->boolean("cassetteWidget.shown"), std::nullopt);
}

TEST_F(PlayerMenusTest, GoldSeekBarSeeksOnceOnReleaseWhileATrackIsLoaded) {
    GoldSeekBar below(player, true, true);
    below.resize(418, 60);
    below.show();
    GoldSlider* slider = below.slider();
    const int y = slider->height() / 2;
    // Nothing loaded: the knob moves, nothing is sought, the knob returns.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(209, y));
    EXPECT_EQ(below.leftText(), "0:00");
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(209, y));
    EXPECT_TRUE(harness.engine->commands.empty());
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    EXPECT_EQ(below.rightText(), "\u22120:00");

    player.play({track(1), track(2)}, 0);
    harness.tick(status(0, 20, 200, true));  // paused still seeks
    EXPECT_EQ(below.rightText(), "\u22123:00");
    harness.engine->commands.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(9, y));
    QTest::mouseMove(slider, QPoint(209, y));
    harness.tick(status(0, 21, 200, true));
    EXPECT_EQ(below.leftText(), "1:40");  // the knob's time, not the player's
    EXPECT_TRUE(harness.engine->commands.empty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(209, y));
    ASSERT_EQ(harness.engine->commands.size(), 1u);
    EXPECT_EQ(harness.engine->commands[0], CoreCommand::seek(100));

    // Beside the slider the right time is always the total; hours switch format.
    GoldSeekBar beside(player, true, false);
    harness.tick(status(0, 3725, 7200));
    EXPECT_EQ(beside.leftText(), "1:02:05");
    EXPECT_EQ(beside.rightText(), "2:00:00");
    // On the graphite of the player windows, laid out as the event loop would.
    for (GoldSeekBar* bar : {&below, &beside}) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, Graphite::bg());
        bar->setPalette(pal);
        bar->setAutoFillBackground(true);
    }
    beside.resize(520, 30);
    beside.show();
    QApplication::processEvents();
    test::saveScreenshot(below, "gold-seek-bar-below");
    test::saveScreenshot(beside, "gold-seek-bar-beside");
}

}  // namespace
}  // namespace quavel
