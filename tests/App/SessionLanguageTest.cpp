// Every screen of the program speaks the session's language: each menu,
// window and dialog is opened in Spanish and in English, empty and then with
// music playing, and everything a person can read on them is compared with
// the English table.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTabWidget>

#include <map>
#include <set>

#include "App/AppCommands.h"
#include "App/DialogFolderPicker.h"
#include "App/LibraryLink.h"
#include "App/PlayerLink.h"
#include "App/QtOwnTexts.h"
#include "App/TrayIcon.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "OwnLibrary.h"
#include "Platform/Settings.h"
#include "Player/PlayerHarness.h"
#include "Records/SessionLocale.h"
#include "Stores/PlaylistStore.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Pages/PageServices.h"
#include "UI/PlayerWindows/FullPlayerSidebar.h"
#include "UI/PlayerWindows/PlayerFullView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/ShellKeys.h"
#include "UI/Shell/TrayPlayer.h"
#include "support/LanguageWords.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

using test::words;

// Each text read, with the first place it was read on.
using Texts = std::map<QString, std::string>;

void collect(Texts& texts, QWidget* widget, const std::string& where) {
    if (!widget) return;
    for (const QString& text : test::visibleTexts(widget)) texts.emplace(text, where);
}

// Everything readable on every screen of the shell in one language.
Texts everyScreen(const std::string& language) {
    test::ScopedLanguage session(language);
    const QtOwnTexts qtTexts(language);
    Texts texts;
    const auto add = [&texts](QWidget* w) { collect(texts, w, "shell"); };

    test::PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink link(player);
    test::ShellFixture shell(&link);
    // The item that only shows while another computer is paired.
    shell.services.paired = AppServices::PairedServer{"Estudio", "https://192.0.2.1:8443"};
    QWidget* main = shell.launch();
    EXPECT_NE(main, nullptr);
    add(main);  // with its menu bar and every menu
    add(shell.splash.panel());  // the launch card
    for (const std::string& id : shell.app->windows().ids()) add(shell.app->windows().open(id));
    shell.app->commands().action("about")->trigger();
    add(shell.splash.panel());

    // The Ctrl+O dialog, as the menu item opens it.
    shell.folders.answer = std::nullopt;
    shell.app->commands().action("addFolders")->trigger();
    auto dialog = DialogFolderPicker::makeDialog(main, shell.folders.lastPrompt, shell.folders.lastMessage);
    dialog->show();
    QCoreApplication::processEvents();  // lets its layout settle
    add(dialog.get());
    test::saveScreenshot(*dialog, QString::fromStdString("folder_dialog_" + language));
    dialog->close();

    // The tray panel, empty and then with a queue.
    TrayIcon& tray = shell.app->tray();
    tray.togglePanel();
    add(tray.panel());
    tray.togglePanel();
    player.play({test::pathTrack("/m/a.flac")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 1.0));
    tray.togglePanel();
    add(tray.panel());
    tray.togglePanel();
    return texts;
}

// The small library the music session plays from: one artist's live album of
// two tracks (the one the online services know) and a second album of one
// track, written once for both languages.
struct Music {
    static constexpr const char* kArtist = "Ana Lux";
    static constexpr const char* kAlbum = "Norte";
    std::string folder = test::makeTempDir("music");
    Music() {
        const std::vector<std::string> common{"ARTIST=Ana Lux", "ALBUMARTIST=Ana Lux", "GENRE=Jazz",
                                              "DATE=2019-03-01", "REPLAYGAIN_ALBUM_GAIN=-7.20 dB"};
        const auto tags = [&](std::vector<std::string> own) {
            own.insert(own.end(), common.begin(), common.end());
            return own;
        };
        test::makeSettledFlac(folder + "/Norte/01.flac", tags({"TITLE=Brisa", "ALBUM=Norte", "TRACKNUMBER=1",
                                                               "REPLAYGAIN_TRACK_GAIN=-7.20 dB"}));
        test::makeSettledFlac(folder + "/Norte/02.flac", tags({"TITLE=Marea", "ALBUM=Norte", "TRACKNUMBER=2"}));
        test::makeSettledFlac(folder + "/Sur/01.flac",
                              {"TITLE=Faro", "ARTIST=Ana Lux", "ALBUM=Sur", "GENRE=Soul", "DATE=2021"});
    }
    // The words of the music's own names (and of its playlist and online
    // sheets), which read the same in every language.
    static const std::set<QString>& names() {
        static const std::set<QString> words{"ana", "lux", "norte", "sur", "brisa", "marea", "faro", "jazz",
                                             "soul", "berta", "pat", "borealis", "noche", "flac",
                                             "cádiz", "estudio", "dac", "quavel"};
        return words;
    }
};

// Waits until `widget` shows `text` (an answer of the online services, a page
// filled off the main thread).
bool shows(QWidget* widget, const QString& text) {
    return QTest::qWaitFor([&] { return test::visibleTexts(widget).count(text) > 0; }, 10000);
}

// Everything readable with music playing: every sidebar page, an album, an
// artist and a playlist page, the inspector's tabs, the drawers' panes, every
// window with its sections and the settings' tabs.
Texts musicSession(const std::string& language, const Music& music, const Uuid& playlist) {
    test::ScopedLanguage session(language);
    const QtOwnTexts qtTexts(language);
    Texts texts;

    test::OwnLibrary own;
    LibraryLink library(own.library);
    library.addFolder(music.folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !own.library.isScanning() && own.library.tracks().size() == 3; }, 20000));
    const std::vector<Album> albums = own.library.albums();
    const auto album = std::find_if(albums.begin(), albums.end(), [](const Album& a) { return a.title() == Music::kAlbum; });
    EXPECT_NE(album, albums.end());
    if (album == albums.end()) return texts;

    test::PlayerHarness harness;
    harness.backend.add(test::device("hw:DAC", "Estudio DAC"));
    harness.settings->set("deviceUID", "hw:DAC");
    Player& player = harness.start();
    PlayerLink playerLink(player);
    for (int i = 0; i < 2; ++i) harness.stats->recordPlay(album->tracks().front().path);
    harness.stats->toggleFavorite(album->tracks().front().path);
    player.play(album->tracks().toVector(), 0);
    CoreStatus status = test::PlayerHarness::playing(0, 30.0);
    status.duration = album->tracks().front().duration;
    status.source = test::sourceFormatOf(album->tracks().front());
    status.replayGainDB = -7.2;
    status.output.deviceName = "Estudio DAC";
    status.output.deviceUID = "hw:DAC";
    status.output.streamRate = status.output.deviceRate = 44100;
    status.output.channels = 2;
    status.output.exclusive = true;
    harness.tick(status);

    test::ShellFixture shell(&playerLink, true, &library);
    auto* main = qobject_cast<MainWindow*>(shell.launch());
    EXPECT_NE(main, nullptr);
    if (!main) return texts;
    ContentView& content = *main->content();
    const auto read = [&](const std::string& where, QWidget* w = nullptr) { collect(texts, w ? w : main, where); };

    using K = SidebarItem::Kind;
    std::vector<SidebarItem> sections;
    for (K kind : {K::home, K::albums, K::artists, K::tracks, K::duplicates, K::rates, K::folders, K::review})
        sections.emplace_back(kind);
    for (const auto& [list, raw] : RawValues<SmartList>::cases) sections.push_back(SidebarItem::smart(list));
    sections.push_back(SidebarItem::playlist(playlist));
    for (const SidebarItem& item : sections) {
        content.selection().set(item);
        QCoreApplication::processEvents();
        read("section " + std::to_string(int(item.kind())));
    }

    content.push(*album);
    EXPECT_TRUE(shows(main, QStringLiteral("Berta")));      // the credits
    EXPECT_TRUE(shows(main, QStringLiteral("Borealis")));  // the sheet
    read("album page");
    test::saveScreenshot(*main, QString::fromStdString("session_album_" + language));
    content.push(ArtistRef{Music::kArtist});
    EXPECT_TRUE(shows(main, QStringLiteral("Cádiz")));
    read("artist page");

    for (const auto& [tab, raw] : RawValues<InspectorTab>::cases) {
        content.inspectorTab().set(tab);
        QCoreApplication::processEvents();
        read("inspector " + std::string(raw), content.inspector());
    }
    for (const auto& [tab, raw] : RawValues<DrawerTab>::cases) {
        content.drawer().set(tab);
        QCoreApplication::processEvents();
        read("drawer " + std::string(raw), content.infoDrawer());
    }
    read("meters", content.vuDrawer());

    for (const std::string& id : shell.app->windows().ids()) {
        QWidget* window = shell.app->windows().open(id);
        QCoreApplication::processEvents();
        read("window " + id, window);
        if (auto* full = window ? window->findChild<PlayerFullView*>() : nullptr) {
            for (const FullPlayerSidebar::Row& row : FullPlayerSidebar::rows()) {
                full->choose(row.key);
                QCoreApplication::processEvents();
                read("full player " + std::string(row.key), window);
            }
            full->choose("now");
            for (const auto& [tab, raw] : RawValues<DrawerTab>::cases) {
                full->toggleDrawer(tab);
                QCoreApplication::processEvents();
                read("full player drawer " + std::string(raw), window);
            }
        }
        if (auto* settings = window ? window->findChild<SettingsView*>() : nullptr)
            for (int i = 0; i < settings->count(); ++i) {
                settings->setCurrentIndex(i);
                QCoreApplication::processEvents();
                read("settings " + std::to_string(i), window);
            }
    }
    return texts;
}

// Words written alike in both languages: names of products, services and
// technical measures.
bool neutralWords(const QString& text) {
    static const std::set<QString> alike{"musicbrainz", "lrclib", "wikipedia", "replaygain", "crossfade", "crossfeed",
                                         "mono", "kbps", "bit", "khz", "flac", "quavel", "airplay", "claude", "dsd", "dsp"};
    const std::set<QString> own = words(text);
    return !own.empty() && std::all_of(own.begin(), own.end(), [](const QString& w) { return alike.count(w) > 0; });
}

// Texts that read the same in both languages: names, numbers, key names.
bool languageNeutral(const QString& text, const std::map<QString, QString>& table) {
    const QString nfc = text.normalized(QString::NormalizationForm_C);
    if (const auto it = table.find(nfc); it != table.end() && it->second == nfc) return true;
    // A text the table writes alike in both languages, shown in capitals.
    static const std::set<QString> alikeInCapitals = [&table] {
        std::set<QString> out;
        for (const auto& [key, value] : table)
            if (key == value) out.insert(key.toUpper());
        return out;
    }();
    if (alikeInCapitals.count(nfc)) return true;
    static const QRegularExpression noWords(QStringLiteral("^[^\\p{L}]*$"));
    static const QRegularExpression shortcut(
        QStringLiteral("^((Ctrl|Alt|Shift|Meta|F\\d+|Return|Left|Right|Up|Down)\\+?)+(.)?$"));
    static const QRegularExpression version(QStringLiteral("^v?\\d[\\d.]*( \\(\\d+\\))?$"));
    // Names that stay as they are, and the fixtures' own file and folder names.
    static const std::set<QString> names{"Quavel", "QUAVEL", "AirPlay", "AirPlay…", "AirPlay 2", "AIRPLAY 2", "Quavel Player",
                                         "FLAC", "DSD", "DSP", "Claude", "m", "a.flac"};
    const QStringList homeFolders = QDir::homePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A single letter (a weekday's initial) tells no language apart.
    return text.size() == 1 || neutralWords(text) || text.startsWith(QStringLiteral("http")) || noWords.match(text).hasMatch() || shortcut.match(text).hasMatch() || version.match(text).hasMatch() ||
           names.count(text) || homeFolders.contains(text) || text.contains(QStringLiteral("dBFS")) || text.endsWith(QStringLiteral(" dB")) ||
           text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("<a href=")) ||
           (text.startsWith(QStringLiteral("Quavel ")) && text.contains(QStringLiteral(" · build")));
}

// Fails on each text of one session that belongs to the other language.
void expectEachInItsLanguage(const Texts& spanish, const Texts& english, bool byWords,
                             const std::set<QString>& neutralNames = {}) {
    const auto table = test::englishTable();
    const test::Dictionaries dictionaries(table, Music::names());
    std::set<QString> englishValues;
    for (const auto& [key, value] : table) englishValues.insert(value);
    ASSERT_GT(spanish.size(), 40u);
    ASSERT_GT(english.size(), 40u);

    const auto found = &test::Dictionaries::found;
    for (const auto& [text, where] : english) {
        const auto it = table.find(text.normalized(QString::NormalizationForm_C));
        EXPECT_FALSE(it != table.end() && it->second != it->first)
            << "Spanish in an English session (" << where << "): \"" << text.toStdString() << "\"";
        if (byWords) {
            EXPECT_EQ(found(dictionaries.spanish, text), QString())
                << "A Spanish word in an English session (" << where << "): \"" << text.toStdString() << "\"";
        }
    }
    for (const auto& [text, where] : spanish) {
        EXPECT_FALSE(englishValues.count(text) && !table.count(text.normalized(QString::NormalizationForm_C)))
            << "English in a Spanish session (" << where << "): \"" << text.toStdString() << "\"";
        if (byWords) {
            EXPECT_EQ(found(dictionaries.english, text), QString())
                << "An English word in a Spanish session (" << where << "): \"" << text.toStdString() << "\"";
        }
    }
    // A text that reads the same in both sessions went past the table: a
    // Spanish text without its English entry, or a text no one translates.
    for (const auto& [text, where] : spanish)
        EXPECT_FALSE(english.count(text) && !languageNeutral(text, table) && !neutralNames.count(text))
            << "The same in both languages (" << where << "): \"" << text.toStdString() << "\"";
}

TEST(SessionLanguageTest, EveryMenuWindowAndDialogSpeaksTheSessionLanguage) {
    expectEachInItsLanguage(everyScreen("es"), everyScreen("en"), false);
}

TEST(SessionLanguageTest, EveryPagePaneAndWindowSpeaksTheSessionLanguageWithMusicPlaying) {
    const Music music;
    // The online services answer on loopback for the album and its artist.
    test::PageServices services;
    services.serve(Music::kAlbum, Music::kArtist);
    services.fake.answer(std::string("/mb/ws/2/release?release-group=") + test::PageServices::kGroup + "&inc=labels", 200,
                         R"({"releases":[{"date":"1999","label-info":[{"label":{"name":"Borealis"}}]}]})");
    services.fake.pointAt(Settings::shared());
    ShellKeys::showVU.write(Settings::shared(), true);
    const Uuid playlist = PlaylistStore::shared().create("Noche", {music.folder + "/Norte/01.flac"}).id;
    const Texts spanish = musicSession("es", music, playlist);
    const Texts english = musicSession("en", music, playlist);
    // Texts made of the music's own names alone.
    std::set<QString> neutral;
    for (const auto& [text, where] : spanish) {
        const std::set<QString> own = words(text);
        if (std::all_of(own.begin(), own.end(), [](const QString& w) { return Music::names().count(w) > 0; }))
            neutral.insert(text);
    }
    expectEachInItsLanguage(spanish, english, true, neutral);
}

}  // namespace
}  // namespace quavel
