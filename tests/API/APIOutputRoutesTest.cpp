// The output and favourite routes against a real Player on a scripted engine,
// fake devices and renderers: which output each request chooses, what the
// list says, and what happens to the favourites.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "API/APIRoutes.h"
#include "Network/NetworkRenderer.h"
#include "Player/PlayerHarness.h"
#include "support/ScopedLanguage.h"

using namespace quavel;
using test::PlayerHarness;

namespace {

// A Cast or UPnP renderer that stays connecting until the test answers.
class PendingRenderer : public NetworkRenderer {
public:
    // The device is kept as given, so a test can read from it which renderer the player asked for.
    explicit PendingRenderer(NetworkDevice d) : device(std::move(d)) {}
    NetworkDevice device;

    std::string kindName() const override { return device.transportName(); }
    void setQueue(const std::vector<Track>&) override {}
    void handle(const CoreCommand&) override {}
    void setVolume(double) override {}
    // Reads error at the moment of the call, so a test can set it after the player already holds
    // the renderer.
    CoreStatus status() const override {
        CoreStatus s;
        s.error = error;
        return s;
    }
    void shutdown() override {}
    // Just stores the callback. Until answer is called the player stays between its old output and
    // this one, the state many of the tests below depend on.
    void connect(std::function<void(bool)> done) override { pending = std::move(done); }
    std::optional<double> initialVolume() const override { return std::nullopt; }

    // Needs an earlier connect: with nothing pending, calling the empty function would throw. The
    // callback is moved out before it runs, so it may start another connection or drop this
    // renderer without destroying itself in mid-call.
    void answer(bool connected) { std::exchange(pending, nullptr)(connected); }
    std::optional<std::string> error;

private:
    std::function<void(bool)> pending;
};

// Without an assigned kind the device is a Chromecast, the default that the list test relies on;
// just the UPnP form needs its control address set.
NetworkDevice renderer(const std::string& id, const std::string& name, bool cast) {
    NetworkDevice d;
    d.id = id;
    d.name = name;
    d.host = "192.168.1.30";
    d.port = cast ? 8009 : 49152;
    if (!cast) d.kind = NetworkDevice::UPnP{"http://192.168.1.30:49152/ctl", std::nullopt};
    return d;
}

AudioDevice localDevice(const std::string& uid, const std::string& name, const std::string& transport,
                        double maxRate) {
    AudioDevice d = test::device(uid, name);
    d.transport = transport;
    // A maxRate of 0 adds no range, and the list then reports max_rate 0, as it does for the
    // "default" device.
    if (maxRate > 0) d.rateRanges = {{44100, maxRate}};
    return d;
}

// The outputs of a home: the sound server, a USB converter whose name holds
// the Chromecast's name, a Chromecast and a UPnP renderer.
struct Home {
    // The order of the members matters: player is initialised by setUp, which already uses airPlay
    // and h, and whose factory refers to made. Player must therefore stay the last of them.
    std::shared_ptr<test::RecordingRenderer> airPlay = std::make_shared<test::RecordingRenderer>();
    // Holds the renderers the player had built, oldest first, so made.back() is the latest one
    // asked for.
    std::vector<std::shared_ptr<PendingRenderer>> made;
    std::vector<NetworkDevice> found = {renderer("Chromecast-1a2b", "Salón", true),
                                        renderer("uuid:5e7a", "Cocina Étage", false)};
    PlayerHarness h;
    Player& player;

    // `speaker`: whether the sound server shows an AirPlay speaker.
    explicit Home(bool speaker = true) : player(setUp(speaker)) {}
    // Runs while Home is still being constructed. The hooks and devices are put in place before
    // h.start(), so the player finds them when it begins.
    Player& setUp(bool speaker) {
        airPlay->kind = "AirPlay";
        h.airPlay = airPlay;
        // A returned text is the reason AirPlay can't be used, and it reaches the client word for
        // word as the error of the reply.
        if (!speaker) h.airPlayUnavailable = [] { return std::optional<std::string>("No se encuentra ningún altavoz AirPlay"); };
        // The lambda keeps a pointer to this Home, so a Home must not be copied or moved after
        // construction.
        h.makeNetworkRenderer = [this](const NetworkDevice& d) {
            made.push_back(std::make_shared<PendingRenderer>(d));
            return made.back();
        };
        h.backend.add(localDevice("default", "Predeterminado", "Virtual", 0));
        h.backend.add(localDevice("hw:CARD=D10,DEV=0", "Topping D10 Salón", "USB", 384000));
        Player& p = h.start();
        p.setDeviceUID("default");
        p.play(test::numberedTracks(4), 0);
        // The engine reports queue index 1 at 30 seconds, although playback was started at index
        // 0. The current entry is thus track 2, which the takeover and favourite tests count on.
        h.tick(PlayerHarness::playing(1, 30));
        return p;
    }

    // Both cast and connecting start a network renderer: cast takes found[0] and answers it,
    // connecting takes found[1] and leaves it waiting.
    enum class On { local, airPlay, cast, connecting };
    void playOn(On where) {
        if (where == On::airPlay) player.startAirPlay();
        if (where == On::cast || where == On::connecting) {
            player.startNetwork(found[where == On::cast ? 0 : 1]);
            if (where == On::cast) made.back()->answer(true);
        }
        // Forgets the renderers of the preparation, so that whatever is in made afterwards was
        // built by the request under test. The answer above has to come first, as it needs
        // made.back().
        made.clear();
    }
    // The uid "current" names, and the uids of the rows marked current.
    std::pair<std::string, std::vector<std::string>> current() {
        // Asks the route and not the player, so the tests check what a client would see.
        const Json list = APIRoutes::outputs(player, found).body;
        std::vector<std::string> rows;
        for (const Json& row : list["devices"])
            if (row["current"] == true) rows.push_back(row["uid"]);
        return {list["current"], rows};
    }
};

}  // namespace

TEST(APIOutputRoutes, ListHoldsLocalDevicesThenAirPlayThenRenderers) {
    Home home;
    const auto result = APIRoutes::outputs(home.player, home.found);
    EXPECT_EQ(result.code, 200);
    EXPECT_FALSE(result.withStatus);
    // Network uids are "net:" plus the device id, and the id may hold a colon itself, as in
    // "net:uuid:5e7a"; the uid can't be split at its last colon. The order of the rows is part of
    // the comparison, since devices is an array.
    const Json expected = {
        {"current", "default"},
        {"exclusive", false},
        {"auto_rate", true},
        {"devices",
         {{{"uid", "default"}, {"name", "Predeterminado"}, {"transport", "Virtual"}, {"channels", 2},
           {"max_rate", 0}, {"current", true}},
          {{"uid", "hw:CARD=D10,DEV=0"}, {"name", "Topping D10 Salón"}, {"transport", "USB"}, {"channels", 2},
           {"max_rate", 384000}, {"current", false}},
          {{"uid", "airplay"}, {"name", "AirPlay"}, {"transport", "AirPlay"}, {"channels", 2}, {"max_rate", 44100},
           {"current", false}, {"note", "Los altavoces AirPlay se eligen en el ordenador (Reproducción ▸ AirPlay…)"}},
          {{"uid", "net:Chromecast-1a2b"}, {"name", "Salón"}, {"transport", "Chromecast"}, {"channels", 2},
           {"max_rate", 96000}, {"current", false}},
          {{"uid", "net:uuid:5e7a"}, {"name", "Cocina Étage"}, {"transport", "UPnP/DLNA"}, {"channels", 2},
           {"max_rate", 192000}, {"current", false}}}}};
    EXPECT_EQ(result.body, expected);

    // Without renderers the AirPlay row closes the list.
    const Json alone = APIRoutes::outputs(home.player, {}).body["devices"];
    // Two local devices and AirPlay: the AirPlay row does not depend on the network renderers
    // found.
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone.back()["uid"], "airplay");
    // Its note is written in the session's language.
    test::ScopedLanguage english("en");
    EXPECT_EQ(APIRoutes::outputs(home.player, {}).body["devices"][2]["note"],
              "AirPlay speakers are chosen on the computer (Playback ▸ AirPlay…)");
}

TEST(APIOutputRoutes, CurrentFollowsWhatPlays) {
    using On = Home::On;
    using Rows = std::vector<std::string>;
    struct Case {
        const char* name;
        On on;
        std::string current;
        Rows rows;
    };
    // AirPlay takes the mark away from the local device, while a Chromecast adds a second marked
    // row. A renderer that has not answered yet is marked nowhere, so "current" changes on
    // connection and not on request.
    const Case cases[] = {
        {"Local", On::local, "default", {"default"}},
        // The local device stays marked while a network renderer plays.
        {"Chromecast", On::cast, "net:Chromecast-1a2b", {"default", "net:Chromecast-1a2b"}},
        {"AirPlayAlone", On::airPlay, "airplay", {"airplay"}},
        {"StillConnecting", On::connecting, "default", {"default"}},
    };
    for (const Case& c : cases) {
        // A new Home for each case keeps the output chosen in one from deciding the result of the
        // next.
        Home home;
        home.playOn(c.on);
        EXPECT_EQ(home.current(), std::pair(c.current, c.rows)) << c.name;
    }
}

TEST(APIOutputRoutes, SwitchingChoosesByUidThenNameAndReportsWhatChanged) {
    using On = Home::On;
    using Texts = std::vector<std::string>;
    struct Case {
        const char* name;
        On on;
        Json body;
        // The lines of the reply come in a fixed order: output, exclusive, automatic rate. A
        // setting that already has the wanted value adds no line.
        Texts changed;
        std::string connectsTo;  // the renderer a connection starts to, "" for none
        // For a renderer that was just started this is still "default", because nobody answers its
        // connection in this test.
        std::string current;     // what "/v1/outputs" calls current afterwards
        // The defaults are those of a fresh player, so a row names the settings just when its
        // request changes them.
        bool exclusive = false;
        bool autoRate = true;
    };
    // Names match without case or accents, so "SALON" is the whole name of the Chromecast and
    // wins, while "alo" is part of both names and goes to the converter. A device member that is
    // text decides even when empty, hiding output; the number 5 is passed over and output is used.
    // Choosing the same local device is a change if it ends AirPlay, a Chromecast or a pending
    // connection. The settings accept "Sí" and 0, but 2 and null leave them as they were.
    const Case cases[] = {
        {"AirPlayInCapitals", On::local, {{"device", "AIRPLAY"}}, {"salida → AirPlay"}, "", "airplay"},
        {"AirPlayAgain", On::airPlay, {{"device", "airplay"}}, {}, "", "airplay"},
        {"AirPlayFromChromecast", On::cast, {{"device", "AirPlay"}}, {"salida → AirPlay"}, "", "airplay"},
        // An exact renderer name wins over part of a local device's name ...
        {"WholeRendererName", On::local, {{"device", "SALON"}}, {"salida → Salón (Chromecast)"}, "Chromecast-1a2b",
         "default"},
        {"RendererUid", On::local, {{"device", "net:uuid:5e7a"}}, {"salida → Cocina Étage (UPnP/DLNA)"}, "uuid:5e7a",
         "default"},
        // ... and part of a name goes to a local device first.
        {"PartOfBoth", On::local, {{"device", "alo"}}, {"salida → Topping D10 Salón"}, "", "hw:CARD=D10,DEV=0"},
        {"PartOfRendererOnly", On::local, {{"device", "etage"}}, {"salida → Cocina Étage (UPnP/DLNA)"}, "uuid:5e7a",
         "default"},
        {"SameRenderer", On::cast, {{"device", "net:Chromecast-1a2b"}}, {}, "", "net:Chromecast-1a2b"},
        {"LocalUid", On::local, {{"device", "hw:CARD=D10,DEV=0"}}, {"salida → Topping D10 Salón"}, "",
         "hw:CARD=D10,DEV=0"},
        {"SameLocalDevice", On::local, {{"device", "default"}}, {}, "", "default"},
        {"SameLocalDeviceEndsAirPlay", On::airPlay, {{"device", "default"}}, {"salida → Predeterminado"}, "",
         "default"},
        {"SameLocalDeviceEndsChromecast", On::cast, {{"device", "predeterminado"}}, {"salida → Predeterminado"}, "",
         "default"},
        {"SameLocalDeviceEndsAConnection", On::connecting, {{"device", "default"}}, {"salida → Predeterminado"}, "",
         "default"},
        {"OutputAlias", On::local, {{"output", "d10"}}, {"salida → Topping D10 Salón"}, "", "hw:CARD=D10,DEV=0"},
        {"DeviceBeforeOutput", On::local, {{"device", "default"}, {"output", "airplay"}}, {}, "", "default"},
        {"DeviceOfAnotherTypeIsAbsent", On::local, {{"device", 5}, {"output", "airplay"}}, {"salida → AirPlay"}, "",
         "airplay"},
        {"EmptyDeviceOnlySettings", On::local, {{"device", ""}, {"output", "airplay"}, {"exclusive", true}},
         {"exclusivo → true"}, "", "default", true},
        {"ExclusiveAlreadyOff", On::local, {{"exclusive", false}}, {}, "", "default"},
        {"BothSettings", On::local, {{"exclusive", "Sí"}, {"auto_rate", 0}},
         {"exclusivo → true", "frecuencia automática → false"}, "", "default", true, false},
        {"UnreadableSettingsUnchanged", On::local, {{"exclusive", 2}, {"auto_rate", nullptr}}, {}, "", "default"},
        {"OutputAndSetting", On::local, {{"device", "D10"}, {"auto_rate", false}},
         {"salida → Topping D10 Salón", "frecuencia automática → false"}, "", "hw:CARD=D10,DEV=0", false, false},
    };
    for (const Case& c : cases) {
        Home home;
        home.playOn(c.on);
        const auto result = APIRoutes::setOutput(home.player, home.found, c.body);
        EXPECT_EQ(result.code, 200) << c.name;
        EXPECT_EQ(result.body, (Json{{"ok", true}, {"changed", c.changed}})) << c.name;
        // The status goes along even when nothing changed.
        EXPECT_TRUE(result.withStatus) << c.name;
        EXPECT_FALSE(result.waitPlaying) << c.name;
        // An empty made means that no renderer was built. This also catches "SameRenderer"
        // connecting again to the Chromecast it already plays on.
        EXPECT_EQ(home.made.empty() ? "" : home.made.back()->device.id, c.connectsTo) << c.name;
        // Covers the opposite case as well: after "SameLocalDeviceEndsAConnection" the connection
        // begun in playOn must no longer be pending.
        EXPECT_EQ(home.player.connectingNetwork(), !c.connectsTo.empty()) << c.name;
        EXPECT_EQ(home.current().first, c.current) << c.name;
        EXPECT_EQ(home.player.exclusive(), c.exclusive) << c.name;
        EXPECT_EQ(home.player.autoRate(), c.autoRate) << c.name;
    }
}

// The reply waits for the renderer's connection: a device that could not be
// used (a Cast device whose certificate is refused) is an error naming the
// reason, playback stays here and the player keeps the error.
TEST(APIOutputRoutes, ARendererThatCannotBeUsedIsAnError) {
    const std::string refused =
        "No se pudo conectar con Salón: su certificado ha cambiado desde la primera conexión; puede ser otro aparato.";
    // The same error text is set in both rounds, so it is the answer that decides between success
    // and failure, not the mere presence of an error.
    for (const bool connects : {false, true}) {
        Home home;
        const auto result = APIRoutes::setOutput(home.player, home.found, {{"device", "Salón"}, {"exclusive", true}});
        ASSERT_TRUE(result.settle);
        // An empty optional means "ask again later": the route returns at once, and its caller
        // repeats settle until there is a reply.
        EXPECT_EQ(result.settle(), std::nullopt) << "still connecting";
        // Set before the answer, because the player handles the failure inside the callback and
        // the reason has to be readable by then.
        home.made.back()->error = refused;
        home.made.back()->answer(connects);
        const auto settled = result.settle();
        ASSERT_TRUE(settled);
        EXPECT_TRUE(settled->withStatus);
        if (connects) {
            EXPECT_EQ(settled->code, 200);
            // The settled reply carries the full list of changes, including the setting sent along
            // with the output.
            EXPECT_EQ(settled->body, (Json{{"ok", true}, {"changed", {"salida → Salón (Chromecast)", "exclusivo → true"}}}));
            EXPECT_EQ(home.current().first, "net:Chromecast-1a2b");
            continue;
        }
        // After a failed connection the body holds the error alone, without the changes, and the
        // local device is current again.
        EXPECT_EQ(settled->code, 409);
        EXPECT_EQ(settled->body, (Json{{"error", refused}}));
        EXPECT_EQ(home.player.lastError(), refused);
        EXPECT_EQ(home.current().first, "default");
        EXPECT_FALSE(home.player.connectingNetwork());
    }

    // Another choice before the connection ended: the first request did what it asked.
    Home home;
    const auto first = APIRoutes::setOutput(home.player, home.found, {{"device", "Salón"}});
    // Choosing the local device ends the pending connection. The first request then settles with
    // 200 instead of an error, since its connection was replaced and did not fail.
    APIRoutes::setOutput(home.player, home.found, {{"device", "default"}});
    ASSERT_TRUE(first.settle());
    EXPECT_EQ(first.settle()->code, 200);

    // Another renderer chosen meanwhile: the first reply never waits for a
    // connection to a device it did not choose.
    Home twice;
    const auto salon = APIRoutes::setOutput(twice.player, twice.found, {{"device", "Salón"}});
    // The second choice replaces the first connection, so just its own settle is still open. A
    // settle that merely asked whether the player is connecting would keep the first request
    // waiting here.
    const auto kitchen = APIRoutes::setOutput(twice.player, twice.found, {{"device", "net:uuid:5e7a"}});
    ASSERT_TRUE(salon.settle());
    EXPECT_EQ(salon.settle()->code, 200);
    EXPECT_EQ(kitchen.settle(), std::nullopt) << "still connecting";
}

TEST(APIOutputRoutes, AirPlayTakesOverWherePlaybackStood) {
    Home home;
    // The engine now reports index 1 at 30 seconds, paused. The pause has to survive the change of
    // output, so it shows up as a command of its own below.
    home.h.engine->next = PlayerHarness::playing(1, 30, true);
    // Drops the commands from the start of playback, so that the exact comparison below sees what
    // the switch sent.
    home.h.engine->commands.clear();
    APIRoutes::setOutput(home.player, home.found, {{"device", "airplay"}});
    // The engine is just stopped; place and pause go to the AirPlay renderer, which takes over
    // within the request without a connection to wait for.
    EXPECT_EQ(home.h.engine->commands, (std::vector<CoreCommand>{CoreCommand::stop()}));
    EXPECT_EQ(home.airPlay->commands(),
              (std::vector<CoreCommand>{CoreCommand::play(1, 30), CoreCommand::pause(true)}));

    // Back on the computer, at the renderer's place.
    home.airPlay->nextStatus = PlayerHarness::playing(2, 12);
    home.h.engine->commands.clear();
    APIRoutes::setOutput(home.player, home.found, {{"device", "Predeterminado"}});
    EXPECT_EQ(home.h.engine->commands, (std::vector<CoreCommand>{CoreCommand::play(2, 12)}));
    EXPECT_EQ(home.player.renderer(), nullptr);
}

// Asked for AirPlay with no speaker to send to: the music plays on here, and
// the reply says why.
TEST(APIOutputRoutes, AirPlayWithoutASpeakerChangesNothing) {
    Home home(false);
    home.h.engine->commands.clear();
    const auto result = APIRoutes::setOutput(home.player, home.found, {{"device", "airplay"}});
    EXPECT_EQ(result.code, 409);
    EXPECT_EQ(result.body, (Json{{"error", "No se encuentra ningún altavoz AirPlay"}}));
    // No stop was sent: whether AirPlay can be used is checked before the engine is touched,
    // otherwise the music would end with nowhere to go.
    EXPECT_TRUE(home.h.engine->commands.empty());
    EXPECT_FALSE(home.player.onAirPlay());
    EXPECT_TRUE(home.airPlay->calls.empty());
}

TEST(APIOutputRoutes, UnknownOutputChangesNothing) {
    Home home;
    // Starts on AirPlay so that a request that fails halfway would show, by dropping back to the
    // local device.
    home.playOn(Home::On::airPlay);
    // The valid settings in the same body are refused along with the unknown output. The output
    // has to be found before any setting is applied.
    const auto result = APIRoutes::setOutput(home.player, home.found,
                                             {{"output", "Altavoz del jardín"}, {"exclusive", true}, {"auto_rate", false}});
    EXPECT_EQ(result.code, 404);
    EXPECT_FALSE(result.withStatus);
    // The reply quotes the name as sent and offers the local devices by name; AirPlay and the
    // network renderers are not among them.
    EXPECT_EQ(result.body, (Json{{"error", "No encuentro la salida «Altavoz del jardín»"},
                                 {"devices", {"Predeterminado", "Topping D10 Salón"}}}));
    EXPECT_FALSE(home.player.exclusive());
    EXPECT_TRUE(home.player.autoRate());
    EXPECT_TRUE(home.player.onAirPlay());
    // The saved values are checked as well as the player's, since a setting written too early
    // would come back at the next start.
    EXPECT_EQ(home.h.settings->value("exclusive"), Json(false));
    EXPECT_EQ(home.h.settings->value("autoRate"), Json(true));
}

// Two addresses claiming one UDN (one of them an impostor), listed apart
// with their addresses: a name or uid that reaches both chooses neither and
// names both; whatever reaches one of them, or first reaches another
// renderer, chooses as ever.
TEST(APIOutputRoutes, ANameReachingTwoClaimantsOfOneUDNChoosesNeither) {
    // Builds a device as it is listed after a clash: the address is part of both id and name, and
    // sharedUDN keeps the plain id that the two have in common.
    const auto claimant = [](const std::string& host) {
        NetworkDevice d = renderer("uuid:altavoz@" + host, "Altavoz (" + host + ")", false);
        d.host = host;
        d.sharedUDN = "uuid:altavoz";
        return d;
    };
    // "Alta fidelidad" comes before the claimants on purpose: "alta" is part of all three names,
    // and its first match decides.
    const std::vector<NetworkDevice> found = {renderer("uuid:alta", "Alta fidelidad", false), claimant("10.0.0.7"),
                                              claimant("10.0.0.99"), renderer("uuid:5e7a", "Cocina Étage", false)};
    const Json refused = {{"error", "«altav» puede ser Altavoz (10.0.0.7) o Altavoz (10.0.0.99), que dicen ser el "
                                    "mismo aparato: elige uno por su nombre completo"},
                          {"devices", {"Altavoz (10.0.0.7)", "Altavoz (10.0.0.99)"}}};
    // "altav" and "VOZ" are parts of both claimants' names and of no other, so they are refused.
    // "0.0.99" is part of just one of the two, so it chooses that one without the full name.
    struct Case {
        std::string device;
        std::string connectsTo;  // "" when refused
    } cases[] = {
        {"altav", ""},
        {"net:uuid:altavoz", ""},  // the plain uid a client may have learnt
        {"VOZ", ""},
        {"altavoz (10.0.0.99)", "uuid:altavoz@10.0.0.99"},
        {"net:uuid:altavoz@10.0.0.7", "uuid:altavoz@10.0.0.7"},
        {"0.0.99", "uuid:altavoz@10.0.0.99"},
        {"alta", "uuid:alta"},  // its first match is no claimant
        {"etage", "uuid:5e7a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Home home;
        // The exclusive setting is sent along as a probe: it must take effect exactly when an
        // output was chosen.
        const auto result = APIRoutes::setOutput(home.player, found, {{"device", c.device}, {"exclusive", true}});
        EXPECT_EQ(home.made.empty() ? "" : home.made.back()->device.id, c.connectsTo);
        EXPECT_EQ(home.player.exclusive(), !c.connectsTo.empty());
        if (!c.connectsTo.empty()) {
            EXPECT_EQ(result.code, 200);
            continue;
        }
        EXPECT_EQ(result.code, 409);
        EXPECT_FALSE(result.withStatus);
        Json expected = refused;
        // The text is quoted as the client typed it, so "VOZ" keeps its capitals although matching
        // ignored them.
        expected["error"] = "«" + c.device + "» puede ser Altavoz (10.0.0.7) o Altavoz (10.0.0.99), que dicen ser el "
                                             "mismo aparato: elige uno por su nombre completo";
        EXPECT_EQ(result.body, expected);
        EXPECT_EQ(home.current().first, "default");
    }
    // The temporary Home lives until the end of the whole expression, long enough for the route to
    // use its player.
    EXPECT_EQ(APIRoutes::setOutput(Home().player, found, {{"device", "altav"}}).body, refused);
    // Set after the Spanish checks and in force until the end of the test. The quotation marks
    // change with the language too, not just the words.
    test::ScopedLanguage english("en");
    EXPECT_EQ(APIRoutes::setOutput(Home().player, found, {{"device", "altav"}}).body["error"],
              "“altav” could be Altavoz (10.0.0.7) or Altavoz (10.0.0.99), which claim to be the same device: choose "
              "one by its full name");
}

TEST(APIOutputRoutes, SettingsAreSavedAndReachTheEngine) {
    Home home;
    // Clears the settings sent while starting, so that the last entry below must come from this
    // request.
    home.h.engine->configs.clear();
    APIRoutes::setOutput(home.player, home.found, {{"exclusive", true}});
    // Ends the test if the engine got nothing, because back() on an empty vector is undefined.
    ASSERT_FALSE(home.h.engine->configs.empty());
    EXPECT_TRUE(home.h.engine->configs.back().exclusive);
    EXPECT_EQ(home.h.settings->value("exclusive"), Json(true));
}

TEST(APIOutputRoutes, Favourite) {
    struct Case {
        const char* name;
        std::vector<Json> bodies;        // sent in turn; the last one's reply is checked
        std::vector<std::string> before;  // favourite paths before the first
        int code;
        int64_t track;                    // the track the reply shows
        bool flag;                        // its "favorite" in the reply and in the store
    };
    // Each call of numberedTracks must give the same paths: the ones here, those in the player's
    // queue and those in the library below are built separately and have to match.
    const std::string p1 = test::numberedTracks(4)[0].path, p2 = test::numberedTracks(4)[1].path;
    // Ids and flags may come as text: "1" is track 1 and "sí" is true. A flag that can't be read
    // counts as absent and toggles, so 7 clears the favourite p2. An id that can't be read falls
    // back to the current track, but a readable unknown one such as 99 is a 404.
    const Case cases[] = {
        // The current entry is track 2 (queue index 1).
        {"NoMembersTogglesTheCurrent", {Json::object()}, {}, 200, 2, true},
        {"TwiceRestores", {Json::object(), Json::object()}, {}, 200, 2, false},
        {"ById", {{{"track_id", 1}}}, {}, 200, 1, true},
        {"ByIdText", {{{"track_id", "1"}, {"favorite", "sí"}}}, {}, 200, 1, true},
        {"SetWhenSet", {{{"track_id", 1}, {"favorite", true}}}, {p1}, 200, 1, true},
        {"ClearWhenClear", {{{"track_id", 1}, {"favorite", false}}}, {}, 200, 1, false},
        {"Clear", {{{"favorite", 0}}}, {p2}, 200, 2, false},
        {"UnreadableFlagToggles", {{{"favorite", 7}}}, {p2}, 200, 2, false},
        {"UnreadableIdIsTheCurrent", {{{"track_id", "dos"}}}, {}, 200, 2, true},
        {"UnknownIdIsNoFallback", {{{"track_id", 99}}}, {}, 404, 0, false},
    };
    for (const Case& c : cases) {
        Home home;
        home.h.stats->setFavorite(c.before, true);
        const std::vector<Track> library = test::numberedTracks(4);
        // Read after the favourites of the case are set, so that a later difference comes from the
        // requests alone.
        const int64_t revision = home.h.stats->revision();
        APIRoutes::Result result;
        // Just the last reply is kept, which is why "TwiceRestores" expects the flag off again.
        for (const Json& body : c.bodies) result = APIRoutes::favorite(home.player, library, *home.h.stats, body);
        EXPECT_FALSE(result.withStatus) << c.name;
        ASSERT_EQ(result.code, c.code) << c.name;
        if (c.code != 200) {
            // The reply names the id the library lacks, not a missing member.
            EXPECT_EQ(result.body, (Json{{"error", "Ninguna pista de la biblioteca tiene el track_id 99"}})) << c.name;
            EXPECT_EQ(home.h.stats->revision(), revision) << c.name;
            continue;
        }
        // Track ids start at 1, so id 2 is library[1]. The unknown id has track 0, which would
        // give an index far out of range, but its case has already left through the continue
        // above.
        const Track& t = library[size_t(c.track - 1)];
        Json shown = APIRoutes::track(t, *home.h.stats);
        // The flag comes from the table and not from the store, so a reply that shows the state
        // before the change would fail.
        shown["favorite"] = c.flag;
        EXPECT_EQ(result.body, (Json{{"ok", true}, {"track", shown}})) << c.name;
        EXPECT_EQ(home.h.stats->isFavorite(t.path), c.flag) << c.name;
        // A flag already as wanted is not written.
        if (c.bodies.size() == 1 && (std::find(c.before.begin(), c.before.end(), t.path) != c.before.end()) == c.flag) {
            // Reached when the flag before the request equals the one wanted, as in "SetWhenSet"
            // and "ClearWhenClear". "TwiceRestores" is kept out by its two bodies: it ends where
            // it began but has written twice.
            EXPECT_EQ(home.h.stats->revision(), revision) << c.name;
        }
    }
}

TEST(APIOutputRoutes, FavouriteWithNothingCurrent) {
    PlayerHarness h;
    Player& player = h.start();
    // Nothing was played, so there is no current track to fall back to. The library has two
    // tracks, but the route does not pick one of them, and the error differs from that for an
    // unknown id.
    const auto result = APIRoutes::favorite(player, test::numberedTracks(2), *h.stats, Json::object());
    EXPECT_EQ(result.code, 404);
    EXPECT_EQ(result.body, (Json{{"error", "No hay pista (ni suena nada ni se indicó track_id)"}}));
}
