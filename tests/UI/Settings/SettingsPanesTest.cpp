// The settings window's panes over the real Player (on a scripted engine),
// the real Library and the real Settings: each control stores its setting and
// the player or library acts on it at once. Screenshots of every pane, dark
// and light, Spanish and English.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include <filesystem>

#include "Engine/LocalCache.h"
#include "Library/LibraryHarness.h"
#include "Player/PlayerHarness.h"
#include "UI/Kit/Theme.h"
#include "Network/CastPins.h"
#include "UI/Settings/AppearancePane.h"
#include "UI/Settings/BoundToggle.h"
#include "UI/Settings/DsdPane.h"
#include "UI/Settings/InfoPane.h"
#include "UI/Settings/LibraryPane.h"
#include "UI/Settings/OutputPane.h"
#include "UI/Settings/PlaybackPane.h"
#include "UI/Settings/SettingsView.h"
#include "support/RealPlayerStores.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

// Builds panes, or the whole settings window, over the fixture's player, settings, library and two
// USB devices. A test drives a control and then looks for the value where it should arrive: in the
// player, in the stored setting and in the last configuration the engine received. The fixture
// answers for what lies outside the program, such as the folder chooser and the relaunch.
// Language, theme and palette belong to the whole process, so tests change the first in a scope
// and put the other two back.
AudioDevice dac(const std::string& uid, const std::string& name, std::vector<double> rates = {44100, 96000}) {
    AudioDevice d = test::device(uid, name);
    d.transport = "USB";
    d.sampleRates = std::move(rates);
    return d;
}

class SettingsPanesTest : public test::LibraryHarness {
protected:
    // Set before SetUp shares the harness's settings. The language choice stored there stays
    // automatic, as the first test expects.
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    std::string cacheDir = test::makeTempDir("cache");
    // Built from cacheDir, so it must stay declared after it.
    LocalCache cache{cacheDir + "/stream"};
    // Grows by one "x" for each relaunch asked for, so its length is the number of attempts.
    std::string relaunches;
    // What the relaunch callback reports; false plays a program that could not be started again.
    bool relaunchWorks = true;
    std::vector<std::vector<std::string>> answers;  // what the folder chooser returns, one per call
    std::vector<QString> prompts;

    void SetUp() override {
        LibraryHarness::SetUp();
        // The two devices differ in what the warnings look at: this one has no hardware volume,
        // while "kef" gets it below. Both are added before the player starts.
        harness.backend.add(dac("dac", "Topping D90", {44100, 88200, 176400}));
        harness.backend.add(dac("kef", "KEF LSX II"));
        harness.backend.devices[deviceIdForUid("kef")].hasVolume = true;
        harness.start();
        // Loc stores the language in the shared settings: the same ones the panes read.
        Settings::setShared(harness.settings.get());
    }

    Player& player() { return *harness.player; }
    // Hidden widgets do not count, so a pane must have been shown before this can find anything in
    // it.
    static bool shows(QWidget& w, const QString& text) {
        for (const QString& t : test::visibleTexts(&w))
            if (t.contains(text)) return true;
        return false;
    }

    // Gathers what the panes work on. The library is a parameter because each test makes its own.
    SettingsView::Models models(Library* lib) {
        SettingsView::Models m{*harness.settings};
        m.player = harness.player.get();
        m.library = lib;
        m.radio = harness.radio.get();
        m.queueStore = harness.queueStore.get();
        m.cache = &cache;
        // Hands out the prepared answers in order, one per call. With none left it returns
        // nothing, which the pane takes as the user cancelling.
        m.chooseFolders = [this](QWidget*, const QString& prompt, const QString&) {
            prompts.push_back(prompt);
            std::optional<std::vector<std::string>> out;
            if (!answers.empty()) {
                out = answers.front();
                answers.erase(answers.begin());
            }
            return out;
        };
        m.cachesDir = cacheDir;
        m.dataFolder = dir;
        m.relaunch = [this] {
            relaunches += "x";
            return relaunchWorks;
        };
        return m;
    }

    // What the engine was last told. At least one configuration must have been sent, since back()
    // on an empty list is undefined.
    const CoreConfig& lastConfig() { return harness.engine->configs.back(); }
};

TEST_F(SettingsPanesTest, FirstLaunchShowsTheDefaults) {
    SettingsView view(models(&make()));
    auto* appearance = view.pane<AppearancePane>();
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->language()->currentText(), "Automático");
    EXPECT_EQ(appearance->appearance()->checkedButton()->text(), "Oscuro");
    EXPECT_TRUE(appearance->menuBarIcon()->isChecked());
    // The view is never shown here, so isVisible would be false for any row; isHidden tells
    // whether this one was hidden itself.
    EXPECT_TRUE(appearance->restartRow()->isHidden());
    auto* info = view.pane<InfoPane>();
    EXPECT_TRUE(info->lyricsOnline()->isChecked());
    EXPECT_TRUE(info->infoOnline()->isChecked());
    EXPECT_TRUE(view.pane<PlaybackPane>()->rememberQueue()->isChecked());
}

TEST_F(SettingsPanesTest, TabsInOrderWithDsdLiteralAndRegisteredPanesLast) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        SettingsView::Models m = models(&make());
        // The title is a function and returns the same word in both languages, which is why the
        // English list below also ends in "Actualizaciones".
        m.extraPanes.push_back({[] { return QStringLiteral("Actualizaciones"); }, "arrow.down.circle",
                                [] { return new QWidget; }});
        SettingsView view(std::move(m));
        QStringList tabs;
        for (int i = 0; i < view.count(); ++i) tabs << view.tabText(i);
        const QStringList want = std::string(language) == "es"
                                     ? QStringList{"Apariencia", "Salida", "DSD", "Reproducción", "Biblioteca",
                                                   "Información", "Actualizaciones"}
                                     : QStringList{"Appearance", "Output", "DSD", "Playback", "Library",
                                                   "Information", "Actualizaciones"};
        EXPECT_EQ(tabs, want) << language;
        // At the window's size every tab is whole in view.
        EXPECT_EQ(view.sizeHint().height(), 420);
        EXPECT_GE(view.sizeHint().width(), 640);
        view.resize(view.sizeHint());
        view.show();
        // Tab positions are only final once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The bar's rectangle is moved into the window's coordinates, so that the two can be
        // compared.
        const QRect bar(view.tabBar()->mapTo(&view, QPoint()), view.tabBar()->size());
        EXPECT_TRUE(view.rect().contains(bar)) << language;
        // A tab that was cut or scrolled away would reach outside the bar's own rectangle.
        for (int i = 0; i < view.count(); ++i)
            EXPECT_TRUE(view.tabBar()->rect().contains(view.tabBar()->tabRect(i))) << language << " " << i;
    }
}

TEST_F(SettingsPanesTest, AppearanceWritesItsSettingsAndOffersARestart) {
    AppearancePane pane(*harness.settings, [this] {
        relaunches += "x";
        return relaunchWorks;
    });
    // The entry is found by its stored value, so the test does not depend on the order of the
    // list. Changing the index is enough here, with no activated signal.
    pane.language()->setCurrentIndex(pane.language()->findData("en"));
    EXPECT_EQ(harness.settings->string("appLanguage"), "en");
    EXPECT_FALSE(pane.restartRow()->isHidden());
    // Going back to the first choice keeps the row: the running language is unchanged.
    pane.language()->setCurrentIndex(0);
    EXPECT_EQ(harness.settings->string("appLanguage"), "auto");
    EXPECT_FALSE(pane.restartRow()->isHidden());

    // A relaunch that cannot start says so instead of leaving the user without the program.
    relaunchWorks = false;
    pane.restartRow()->findChild<QPushButton*>()->click();
    EXPECT_EQ(relaunches, "x");
    EXPECT_FALSE(pane.restartFailed()->isHidden());

    // The button ids stand for the stored values: 1 writes "light", and "auto" checks 0 further
    // down.
    pane.appearance()->button(1)->click();
    EXPECT_EQ(harness.settings->string("appearance"), "light");
    // The icon lives in the desktop's tray; the setting keeps its key.
    EXPECT_EQ(pane.menuBarIcon()->text(), "Icono en la bandeja del sistema");
    pane.menuBarIcon()->click();
    EXPECT_EQ(harness.settings->boolean("menuBarIcon"), false);
    // A change made elsewhere shows at once.
    harness.settings->set("appearance", Json("auto"));
    // The pane was not rebuilt: it follows the settings, whoever writes them.
    EXPECT_EQ(pane.appearance()->checkedId(), 0);
}

TEST_F(SettingsPanesTest, TheAppearanceNoteNamesEveryViewThatStaysDark) {
    AppearancePane pane(*harness.settings, [] { return true; });
    QString note;
    // The note is found by its opening words. If they change, note stays empty and each check
    // below fails.
    for (const QLabel* label : pane.findChildren<QLabel*>())
        if (label->text().startsWith("En Automático")) note = label->text();
    // What keeps the dark look in the light appearance, not the meters alone.
    for (const char* view : {"el inicio", "las páginas de álbum y de artista", "el reproductor completo",
                             "el mini reproductor", "el inspector", "el editor de etiquetas", "medidores"})
        EXPECT_TRUE(note.contains(QString::fromUtf8(view))) << view << " in: " << note.toStdString();
}

// The sheets come from the Wikipedia of the session's language: the note says
// which, in each language.
TEST_F(SettingsPanesTest, TheInformationNoteNamesTheWikipediaOfTheSessionsLanguage) {
    for (const auto& [language, wikipedia, other] :
         {std::tuple{"es", "Wikipedia en español", "inglés si no existe"}, {"en", "English Wikipedia", "Spanish"}}) {
        // The scope must open before the pane is built, as the pane's texts are made in the
        // language of that moment.
        test::ScopedLanguage scoped(language);
        InfoPane pane(*harness.settings, cacheDir);
        QString note;
        // The note has no object name to look for, so it is picked out as the label with both
        // "MusicBrainz" and "30" in it.
        for (const QLabel* label : pane.findChildren<QLabel*>())
            if (label->text().contains("MusicBrainz") && label->text().contains("30")) note = label->text();
        EXPECT_TRUE(note.contains(QString::fromUtf8(wikipedia))) << language << ": " << note.toStdString();
        // The English note must not mention Spanish at all. Spanish has no matching check.
        if (std::string(language) == "en") { EXPECT_FALSE(note.contains(QString::fromUtf8(other))) << note.toStdString(); }
    }
}

TEST_F(SettingsPanesTest, InformationSwitchesAndClearingOnlyItsTwoCaches) {
    InfoPane pane(*harness.settings, cacheDir);
    pane.lyricsOnline()->click();
    pane.infoOnline()->click();
    EXPECT_EQ(harness.settings->boolean("lyricsOnline"), false);
    EXPECT_EQ(harness.settings->boolean("infoOnline"), false);

    // The files lie one folder down, so clearing has to remove whole trees. "covers" is there to
    // prove that its neighbours in the cache folder are left alone.
    for (const char* folder : {"lyrics", "info", "covers"}) {
        fs::create_directories(fs::path(cacheDir) / folder / "sub");
        test::writeFile(cacheDir + "/" + folder + "/sub/a.json", "{}");
    }
    pane.clearButton()->click();
    EXPECT_FALSE(fs::exists(cacheDir + "/lyrics"));
    EXPECT_FALSE(fs::exists(cacheDir + "/info"));
    EXPECT_TRUE(fs::exists(cacheDir + "/covers/sub/a.json"));
    pane.clearButton()->click();  // twice is harmless
    EXPECT_TRUE(fs::exists(cacheDir + "/covers/sub/a.json"));
}

TEST_F(SettingsPanesTest, OutputChangesReachThePlayerAndItsEngine) {
    OutputPane pane(player());
    QComboBox* devices = pane.device();
    ASSERT_EQ(devices->count(), 2);
    // The KEF comes first although it was added second, and each entry joins the name and the
    // transport.
    EXPECT_EQ(devices->itemText(0), "KEF LSX II · USB");
    EXPECT_EQ(devices->itemText(1), "Topping D90 · USB");

    devices->setCurrentIndex(1);
    // Qt emits activated only when the user picks an entry, not when code sets the index, so the
    // test emits it itself.
    emit devices->activated(1);
    EXPECT_EQ(player().deviceUID(), "dac");
    EXPECT_EQ(harness.settings->string("deviceUID"), "dac");
    EXPECT_EQ(lastConfig().device->uid, "dac");
    // The rates use the decimal comma of Spanish: 88200 reads as 88,2 kHz.
    EXPECT_EQ(pane.rates()->text(), "44,1 kHz, 88,2 kHz, 176,4 kHz");
    EXPECT_EQ(pane.channels()->text(), "2");

    // The starting value is read and not assumed, so the test holds whatever the default is.
    const bool exclusive = player().exclusive();
    pane.exclusive()->click();
    EXPECT_EQ(player().exclusive(), !exclusive);
    EXPECT_EQ(harness.settings->boolean("exclusive"), !exclusive);
    EXPECT_EQ(lastConfig().exclusive, !exclusive);
    pane.autoRate()->click();
    EXPECT_FALSE(player().autoRate());
    EXPECT_FALSE(lastConfig().autoRate);
}

// Each pinned Chromecast can be forgotten; its next key is then pinned anew.
TEST_F(SettingsPanesTest, OutputListsThePinnedChromecastsToForget) {
    CastPins pins(*harness.settings);
    OutputPane pane(player(), &pins);
    pane.show();
    EXPECT_TRUE(pane.forgetButtons().empty());
    EXPECT_FALSE(shows(pane, "Certificados de Chromecast"));
    // The pins are added after the pane was built and shown, so the rows checked next must appear
    // by themselves.
    ASSERT_TRUE(pins.admit("cast-2", "Salón", "22"));
    ASSERT_TRUE(pins.admit("cast-1", "Cocina", "11"));
    ASSERT_EQ(pane.forgetButtons().size(), 2);
    EXPECT_TRUE(shows(pane, "Certificados de Chromecast"));
    EXPECT_TRUE(shows(pane, "Cocina"));
    EXPECT_EQ(pane.forgetButtons()[0]->text(), "Olvidar");
    // The first button belongs to "Cocina" although it was admitted second, so "cast-2" is the one
    // that remains.
    pane.forgetButtons()[0]->click();
    // Lets the events posted by the click run before the rows are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(pins.pinned(), (std::vector<CastPins::Pinned>{{"cast-2", "Salón"}}));
    EXPECT_EQ(pane.forgetButtons().size(), 1);
    EXPECT_FALSE(shows(pane, "Cocina"));
    // The first key was "11". A different one is admitted for the same device because its pin is
    // gone.
    EXPECT_TRUE(pins.admit("cast-1", "Cocina", "99"));

    for (const bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            test::ScopedLanguage scoped(language);
            Theme::setDark(dark);
            // The theme and the application's palette are set apart, so both must change for the
            // picture to be dark or light throughout.
            QApplication::setPalette(Theme::palette(dark));
            // A new pane for each round, because its texts and colours have to come from the
            // language and theme just set.
            OutputPane shown(player(), &pins);
            shown.resize(SettingsView::kWidth, SettingsView::kHeight);
            shown.show();
            QApplication::processEvents();
            test::saveScreenshot(shown, QStringLiteral("settings-output-chromecasts-%1-%2")
                                            .arg(dark ? "dark" : "light", QString::fromLatin1(language)));
        }
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

TEST_F(SettingsPanesTest, VolumeWarningFollowsModeAndHardwareVolume) {
    struct Case {
        std::string uid;  // "kef" has a hardware volume, "dac" has none
        VolumeMode mode;
        bool warns;
    };
    // The warning needs both conditions: device volume chosen and a device without a volume of its
    // own. Changing either one, as in the second and third cases, removes it.
    const Case cases[] = {
        {"dac", VolumeMode::device, true},
        {"kef", VolumeMode::device, false},
        {"dac", VolumeMode::digital, false},
        {"dac", VolumeMode::fixed, false},
    };
    OutputPane pane(player());
    // isVisible is true only inside a shown window, so without this the warning could never be
    // seen.
    pane.show();
    for (const Case& c : cases) {
        player().setDeviceUID(c.uid);
        // Lets the volume of the new device settle before the mode is changed on top of it.
        harness.settleVolume();
        // The entry is looked up by the mode it carries, so the order of the list may change.
        const int index = pane.volumeMode()->findData(int(c.mode));
        pane.volumeMode()->setCurrentIndex(index);
        emit pane.volumeMode()->activated(index);
        EXPECT_EQ(player().volumeMode(), c.mode);
        EXPECT_EQ(harness.settings->string("volumeMode"), std::string(rawValue(c.mode)));
        EXPECT_EQ(pane.volumeWarning()->isVisible(), c.warns) << c.uid << int(c.mode);
    }
    // No current device: no facts, and device volume warns.
    player().setDeviceUID("gone");
    // The first entry is device volume, the one mode that can warn.
    pane.volumeMode()->setCurrentIndex(0);
    emit pane.volumeMode()->activated(0);
    EXPECT_FALSE(pane.rates()->isVisible());
    EXPECT_TRUE(pane.volumeWarning()->isVisible());
}

TEST_F(SettingsPanesTest, RatesReadInTheInterfaceLanguage) {
    // Whole kilohertz drop the decimals, so 48000 reads as 48 kHz, and a rate of 0 becomes a dash
    // instead of 0 kHz.
    const std::vector<double> rates{44100, 48000, 88200, 176400, 352800, 0};
    EXPECT_EQ(OutputPane::ratesText(rates), "44,1 kHz, 48 kHz, 88,2 kHz, 176,4 kHz, 352,8 kHz, —");
    // Lasts until the end of the test. The same rates now take a decimal point, so the language is
    // read on each call.
    test::ScopedLanguage english("en");
    EXPECT_EQ(OutputPane::ratesText(rates), "44.1 kHz, 48 kHz, 88.2 kHz, 176.4 kHz, 352.8 kHz, —");
    EXPECT_EQ(OutputPane::ratesText({}), "");
}

TEST_F(SettingsPanesTest, DsdModeAndGainReachTheEngineAndDopWarnsOnLoudspeakers) {
    DsdPane pane(player());
    pane.show();
    QComboBox* gain = pane.gain();
    ASSERT_EQ(gain->count(), 3);
    EXPECT_EQ(gain->itemText(0), "0 dB");
    EXPECT_EQ(gain->itemText(1), "+3 dB");
    // Only the signal is sent and the selection does not move, so the gain must come from the
    // index in the signal: the third step, 6 dB.
    emit gain->activated(2);
    EXPECT_EQ(player().dsdGainDB(), 6.0);
    EXPECT_EQ(lastConfig().dsdGainDB, 6.0);

    struct Case {
        std::string uid;
        DSDOutputMode mode;
        bool warns;
    };
    // DoP warns on "kef" but not on "dac", and the PCM modes do not warn even on "kef".
    const Case cases[] = {
        {"kef", DSDOutputMode::dop, true},
        {"kef", DSDOutputMode::pcm176, false},
        {"dac", DSDOutputMode::dop, false},
        {"kef", DSDOutputMode::pcm88, false},
    };
    for (const Case& c : cases) {
        player().setDeviceUID(c.uid);
        // The button ids are the numeric values of the modes, so the two must change together.
        pane.mode()->button(int(c.mode))->click();
        EXPECT_EQ(player().dsdMode(), c.mode);
        EXPECT_EQ(lastConfig().dsdMode, c.mode);
        EXPECT_EQ(harness.settings->string("dsdMode"), std::string(rawValue(c.mode)));
        EXPECT_EQ(pane.dopWarning()->isVisible(), c.warns) << c.uid << int(c.mode);
    }
}

TEST_F(SettingsPanesTest, PlaybackSlidersWriteThroughInHalfSteps) {
    PlaybackPane pane({player(), *harness.radio, *harness.queueStore, cache, *harness.settings});
    // The slider counts in half seconds: position 5 is 2.5 seconds.
    pane.crossfade()->setValue(5);
    EXPECT_EQ(player().crossfadeSeconds(), 2.5);
    EXPECT_EQ(lastConfig().crossfadeSeconds, 2.5);
    // This text keeps the decimal point in Spanish, unlike the rates of the output pane.
    EXPECT_EQ(pane.crossfadeValue()->text(), "2.5 s");
    pane.crossfade()->setValue(0);
    // Zero is written as a word, since it means no crossfade and not a very short one.
    EXPECT_EQ(pane.crossfadeValue()->text(), "No");
    pane.skipSameAlbum()->click();
    EXPECT_FALSE(lastConfig().crossfadeSkipSameAlbum);

    // The preamp row is greyed out while ReplayGain is off and keeps its value.
    EXPECT_FALSE(pane.preampRow()->isEnabled());
    // Entry 1 is the track mode. Leaving "off" is what enables the preamp row.
    emit pane.replayGain()->activated(1);
    EXPECT_EQ(player().replayGain(), ReplayGainMode::track);
    EXPECT_TRUE(pane.preampRow()->isEnabled());
    EXPECT_EQ(pane.preampValue()->text(), "+0.0 dB");
    // Half steps again, this time in decibels and below zero: -13 is -6.5 dB.
    pane.preamp()->setValue(-13);
    EXPECT_EQ(player().replayGainPreampDB(), -6.5);
    EXPECT_EQ(lastConfig().replayGainPreampDB, -6.5);
    // The text uses the real minus sign, not a hyphen, and so has to be read as UTF-8.
    EXPECT_EQ(pane.preampValue()->text(), QString::fromUtf8("−6.5 dB"));

    emit pane.cacheMode()->activated(2);
    EXPECT_EQ(player().cacheMode(), LocalCacheMode::never);
    EXPECT_EQ(harness.settings->string("cacheMode"), "never");

    pane.radio()->click();
    EXPECT_EQ(harness.radio->enabled(), false);
    EXPECT_EQ(harness.settings->boolean("radioEnabled"), false);
}

TEST_F(SettingsPanesTest, ValueTexts) {
    // Other values keep one decimal even when whole, so 10 reads as "10.0 s".
    const std::pair<double, const char*> fades[] = {{0, "No"}, {0.5, "0.5 s"}, {10, "10.0 s"}};
    for (const auto& [s, text] : fades) EXPECT_EQ(PlaybackPane::crossfadeText(s), text);
    {
        test::ScopedLanguage english("en");
        EXPECT_EQ(PlaybackPane::crossfadeText(0), "Off");
    }
    // Zero carries a plus sign too, so each gain shows a sign.
    const std::pair<double, const char*> gains[] = {{0, "+0.0 dB"}, {6, "+6.0 dB"}, {-12, "−12.0 dB"}};
    for (const auto& [db, text] : gains) EXPECT_EQ(PlaybackPane::preampText(db), QString::fromUtf8(text));
}

TEST_F(SettingsPanesTest, RememberingTheQueueSavesOrClearsAtOnce) {
    const std::string dirForTracks = test::makeTempDir("tracks");
    Track t;
    t.id = 1;
    t.path = dirForTracks + "/a.flac";
    t.title = "A";
    // Gives the player a queue of one track, so that there is something to save. The track's file
    // is never created; only its path is used.
    player().play({t}, 0);
    const std::string queueFile = harness.dir + "/queue.json";
    PlaybackPane pane({player(), *harness.radio, *harness.queueStore, cache, *harness.settings});
    pane.rememberQueue()->click();
    // Turning the setting off must also delete the saved queue, not just stop later saves.
    EXPECT_EQ(harness.settings->boolean("rememberQueue"), false);
    EXPECT_FALSE(fs::exists(queueFile));
    // Turning it on again writes the queue that is still playing, without waiting for it to
    // change.
    pane.rememberQueue()->click();
    EXPECT_TRUE(fs::exists(queueFile));
}

TEST_F(SettingsPanesTest, CacheSizeIsListedAndEmptied) {
    fs::create_directories(cache.folder());
    // A single file of 1500 bytes, so both the count and its text, 1,5 kB, are known in advance.
    test::writeFile(cache.folder() + "/k1", std::string(1500, 'x'));
    PlaybackPane pane({player(), *harness.radio, *harness.queueStore, cache, *harness.settings});
    pane.refreshCacheSize();
    // The size arrives some time after the call, so the test waits for it, for at most 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.cacheUsed() == 1500; }, 20000));
    EXPECT_TRUE(pane.cacheNote()->text().contains("1,5 kB")) << pane.cacheNote()->text().toStdString();
    pane.clearCache()->click();
    // Waits for the button as well as for the size: the emptying is over only when both are back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.cacheUsed() == 0 && pane.clearCache()->isEnabled(); }, 20000));
    EXPECT_FALSE(fs::exists(cache.folder() + "/k1"));
}

TEST_F(SettingsPanesTest, AddedFoldersAreScannedAndRowsFollowTheLibrary) {
    Library& lib = make();
    // Waits for the library to finish its own start, so that later changes come from the pane.
    ASSERT_TRUE(idle());
    LibraryPane pane({lib, models(&lib).chooseFolders, dir, {}});
    const std::string a = test::makeTempDir("musicA"), b = test::makeTempDir("musicB");
    test::noiseFlacTrack(a, 1, 1.0);
    fs::remove(a + "/t1.wav");  // only the FLAC

    pane.addFolders();  // cancelled: nothing changes
    EXPECT_TRUE(lib.folders().empty());
    // One answer holding two folders: a single visit to the chooser can add several.
    answers = {{a, b}};
    pane.addFolders();
    EXPECT_EQ(prompts.back(), "Añadir a la biblioteca");
    EXPECT_EQ(lib.folders(), (std::vector<std::string>{a, b}));
    // The track can be listed before the scan ends, so the wait asks for both.
    ASSERT_TRUE(settle([&] { return lib.tracks().size() == 1 && !lib.isScanning(); }));
    EXPECT_EQ(pane.trackCount()->text(), "1");
    ASSERT_NE(pane.folderRow(a), nullptr);
    // A folder that can be reached has no such button; the same search succeeds for the missing
    // one below.
    EXPECT_EQ(pane.folderRow(a)->findChild<QPushButton*>("reconnect"), nullptr);

    // An unavailable folder offers reconnecting; removing needs no confirmation.
    fs::remove_all(b);
    // The rescan is what makes the library notice that the folder has gone from the disk.
    lib.rescan();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(lib.unavailableFolders().count(b));
    ASSERT_NE(pane.folderRow(b), nullptr);
    EXPECT_NE(pane.folderRow(b)->findChild<QPushButton*>("reconnect"), nullptr);
    pane.folderRow(b)->findChild<QPushButton*>("remove")->click();
    // The removal is waited for before the row is looked up, because the rows follow the library's
    // list.
    ASSERT_TRUE(settle([&] { return lib.folders().size() == 1; }));
    EXPECT_EQ(pane.folderRow(b), nullptr);

    // Another computer's library hides the folders and their commands, and
    // the note says where that library is kept, till this computer's is back.
    const QString here = "Todo se guarda en este equipo. Quavel no tiene telemetría ni necesita conexión.";
    EXPECT_EQ(pane.storageNote()->text(), here);
    // Shows the library of another computer under that name; std::nullopt further down brings back
    // the local one.
    lib.useRemote(std::string("Salón"));
    EXPECT_TRUE(pane.folderBlock()->isHidden());
    EXPECT_EQ(pane.storageNote()->text(),
              "Quavel no tiene telemetría. La biblioteca que ves está en «Salón» y su música llega de allí por la red.");
    lib.useRemote(std::nullopt);
    // The note must return word for word, so nothing of the other library's text is left behind.
    EXPECT_EQ(pane.storageNote()->text(), here);
    ASSERT_TRUE(idle());
}

// Every pane as a user sees it, in both appearances and both languages.
TEST_F(SettingsPanesTest, Screenshots) {
    Library& lib = make();
    ASSERT_TRUE(idle());
    lib.addFolder(test::makeTempDir("Music"));
    // Nothing in the test creates this path, so where it does not exist the library pane is
    // pictured with an unavailable folder as well.
    lib.addFolder("/media/nas/Música en red");
    ASSERT_TRUE(idle());
    player().setDeviceUID("kef");
    // With "kef" chosen above, DoP brings up the warning of the DSD pane, so the pictures include
    // it.
    player().setDsdMode(DSDOutputMode::dop);
    for (const bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            test::ScopedLanguage scoped(language);
            Theme::setDark(dark);
            QApplication::setPalette(Theme::palette(dark));
            // Built again in each round, so that every text is made in the round's language.
            SettingsView view(models(&lib));
            view.resize(SettingsView::kWidth, SettingsView::kHeight);
            view.show();
            for (int i = 0; i < view.count(); ++i) {
                view.setCurrentIndex(i);
                // Lets the newly chosen pane be laid out and painted before it is captured.
                QApplication::processEvents();
                const QString name = QStringLiteral("settings-%1-%2-%3")
                                         .arg(i)
                                         .arg(dark ? "dark" : "light")
                                         .arg(QString::fromLatin1(language));
                // An empty result means that no picture was saved, which fails the test.
                EXPECT_FALSE(test::saveScreenshot(view, name).isEmpty());
            }
        }
    // Puts the shared theme and palette back to dark, so the next tests do not inherit the light
    // ones.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

}  // namespace
}  // namespace quavel
