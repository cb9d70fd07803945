#pragma once
// The library screens over a real Library scanning a generated music folder
// and a real Player on a scripted engine, with the menus' stores in the same
// temporary folder and a recorded file reveal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Player/PlayerHarness.h"
#include "Library/ArtworkStore.h"
#include "Stores/ListenLater.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageContext.h"

namespace quavel::test {

struct PagesHarness : LibraryHarness {
    PlayerHarness playerHarness;
    ListenLater later{dir + "/listen-later.json"};
    ArtworkStore artwork{dir + "/art"};
    std::vector<std::string> revealed;
    std::vector<NavValue> opened;
    Player* player = nullptr;

    // Three albums by two artists, one record in two editions:
    //   Ana — Mar de fondo (1999, two tracks), Bruno — Luz norte (2005),
    //   Bruno — Luz norte (Remastered) (2015).
    void SetUp() override {
        LibraryHarness::SetUp();
        makeFlac(music + "/Ana/Mar de fondo/01.flac",
                 {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar de fondo", "DATE=1999", "TRACKNUMBER=1"});
        makeFlac(music + "/Ana/Mar de fondo/02.flac",
                 {"TITLE=Marea", "ARTIST=Ana", "ALBUM=Mar de fondo", "DATE=1999", "TRACKNUMBER=2"});
        makeFlac(music + "/Bruno/Luz norte/01.flac",
                 {"TITLE=Faro", "ARTIST=Bruno", "ALBUM=Luz norte", "DATE=2005", "TRACKNUMBER=1"});
        makeFlac(music + "/Bruno/Luz norte 2015/01.flac",
                 {"TITLE=Faro", "ARTIST=Bruno", "ALBUM=Luz norte (Remastered)", "DATE=2015", "TRACKNUMBER=1"});
        make();
        library->addFolder(music);
        ASSERT_TRUE(idle());
        ASSERT_EQ(library->albums().size(), 3u);
        player = &playerHarness.start();
    }

    PageContext context() {
        PageContext c;
        c.library = library.get();
        c.player = player;
        c.settings = &settings;
        c.artwork = &artwork;
        c.actions.playlists = &playlists;
        c.actions.radio = playerHarness.radio.get();
        c.actions.later = &later;
        c.actions.random = &playerHarness.random;
        c.actions.reveal.portal = [this](const std::string& path) {
            revealed.push_back(path);
            return true;
        };
        c.navigate = [this](NavValue v) { opened.push_back(std::move(v)); };
        return c;
    }

    // Draws in one appearance, with the application's palette as the program sets it.
    static void appearance(bool dark) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
    }

    const Album& albumTitled(const std::string& title) const {
        for (const Album& a : library->albums())
            if (a.title() == title) return a;
        throw std::runtime_error("no album " + title);
    }

    std::vector<std::string> queueTitles() const {
        std::vector<std::string> out;
        for (const Track& t : player->queue()) out.push_back(t.title);
        return out;
    }

    // The menu's entries as shown, "—" for a divider, "▸ title" for a submenu.
    static std::vector<std::string> entries(const QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions())
            out.push_back(a->isSeparator() ? "—" : (a->menu() ? "▸ " : "") + a->text().toStdString());
        return out;
    }
    static QAction* entry(const QMenu& menu, const std::string& text) {
        for (QAction* a : menu.actions())
            if (a->text().toStdString() == text) return a;
        return nullptr;
    }
};

}  // namespace quavel::test
