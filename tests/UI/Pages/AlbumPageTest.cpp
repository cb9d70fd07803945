// The album page over the real library, player, credits index and
// information service (on the music services faked on loopback): it loads
// the three sheets when shown, records the credits, drops answers that come
// after it left the screen, plays from a row through the real player, opens a
// credited person's page, and is saved as screenshots for review.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <functional>

#include "PageServices.h"
#include "PagesHarness.h"
#include "Player/Player.h"
#include "Stores/NotesStore.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumActionBar.h"
#include "UI/Pages/AlbumArtistCard.h"
#include "UI/Pages/AlbumCreditsCard.h"
#include "UI/Pages/AlbumEditionsRow.h"
#include "UI/Pages/AlbumSheetCard.h"
#include "UI/Pages/AlbumShelves.h"
#include "Stores/ListenLater.h"
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include "UI/Pages/AlbumHeader.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/AlbumTechStrip.h"
#include "UI/Pages/AlbumTrackList.h"
#include "UI/Pages/AlbumTrackRow.h"
#include "UI/Pages/CoverZoom.h"
#include "UI/Pages/NotesCard.h"
#include "Tags/ScopedDataHome.h"
#include "UI/Tags/TagEditorSheet.h"
#include <QLineEdit>
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using Kind = InfoResult<AlbumCredits>::Kind;

struct AlbumPageTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    test::PageServices services;
    NotesStore notes{dir + "/notes.json", clock};
    AppNav nav;

    void SetUp() override {
        test::PagesHarness::SetUp();
        WebCard::setAnimated(false);
        // A third track on the album, on a second disc.
        test::makeFlac(music + "/Ana/Mar de fondo/03.flac", {"TITLE=Resaca", "ARTIST=Ana", "ALBUM=Mar de fondo",
                                                             "DATE=1999", "TRACKNUMBER=1", "DISCNUMBER=2"});
        test::makeFlac(music + "/Ana/Mar de fondo/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar de fondo",
                                                             "DATE=1999", "TRACKNUMBER=1", "DISCNUMBER=1"});
        test::makeFlac(music + "/Ana/Mar de fondo/02.flac", {"TITLE=Marea", "ARTIST=Ana & Berta", "ALBUM=Mar de fondo",
                                                             "ALBUMARTIST=Ana", "DATE=1999", "TRACKNUMBER=2",
                                                             "DISCNUMBER=1"});
        library->rescan(true);
        ASSERT_TRUE(idle());
    }

    PageContext pageContext() {
        PageContext c = context();
        c.info = &services.info;
        c.credits = &services.credits;
        c.portraits = &services.portraits;
        c.notes = &notes;
        c.nav = &nav;
        return c;
    }

    bool loaded(const AlbumPage& page) { return page.info() && page.credits() && page.artistInfo(); }
};

TEST_F(AlbumPageTest, LoadsRecordsCreditsPlaysFromARowAndOpensAPerson) {
    services.serve("Mar de fondo", "Ana");
    const Album album = albumTitled("Mar de fondo");
    ASSERT_EQ(album.tracks().size(), 3u);
    AlbumPage page(pageContext(), album);
    page.resize(1280, 900);
    EXPECT_EQ(page.loads(), 0u);  // nothing is asked before the page shows
    page.show();
    EXPECT_EQ(nav.selectedAlbum()->id(), album.id());
    EXPECT_EQ(page.creditsCard()->shown(), AlbumCreditsCard::Shown::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page); }, 20000));

    EXPECT_EQ(page.info()->kind, InfoResult<AlbumInfo>::Kind::found);
    EXPECT_EQ(page.header()->eyebrowText(), "ÁLBUM EN DIRECTO · 1999");
    EXPECT_EQ(page.header()->metaText().toStdString(), "3 pistas · 0:00 · 2 discos · Sello Azul");
    EXPECT_TRUE(page.header()->isWide());

    // The credits went into the index, and the card lists the people.
    ASSERT_EQ(page.credits()->kind, Kind::found);
    EXPECT_TRUE(services.credits.scanned().count(album.id()));
    const auto berta = services.credits.entry("Berta", std::string(test::PageServices::kBass));
    ASSERT_TRUE(berta);
    EXPECT_EQ(berta->roles.count(album.id()), 1u);
    EXPECT_EQ(page.creditsCard()->shown(), AlbumCreditsCard::Shown::card);
    ASSERT_EQ(page.creditsCard()->personRows().size(), 2);

    // Rows by disc; a double click on the third row plays the album from it.
    AlbumTrackList& list = *page.trackList();
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.discHeadings().size(), 2u);
    EXPECT_FALSE(list.rows()[0]->showsArtist());
    EXPECT_TRUE(list.rows()[1]->showsArtist());
    QTest::mouseDClick(list.rows()[2], Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Ola", "Marea", "Resaca"}));
    EXPECT_EQ(playerHarness.engine->commands.back(), CoreCommand::play(2, 0));
    playerHarness.tick(test::PlayerHarness::playing(2, 0));
    EXPECT_TRUE(list.rows()[2]->isCurrent());
    EXPECT_FALSE(list.rows()[0]->isCurrent());

    // The heart marks a favourite and the header's chips follow.
    const QRect heart = list.rows()[0]->heartRect();
    QTest::mouseClick(list.rows()[0], Qt::LeftButton, {}, heart.center());
    EXPECT_TRUE(player->stats().isFavorite(album.tracks()[0].path));
    EXPECT_TRUE(list.rows()[0]->isFavorite());
    EXPECT_TRUE(page.header()->chipTexts().contains("1 favorita"));

    // A click on a credited person opens their page.
    QWidget* person = nullptr;
    for (QWidget* row : page.creditsCard()->personRows())
        if (row->accessibleName() == "Berta") person = row;
    ASSERT_NE(person, nullptr);
    QTest::mouseClick(person, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], NavValue(CreditRef{"Berta", std::string(test::PageServices::kBass)}));

    // The cover opens full size; Escape closes it.
    QTest::mouseClick(page.header()->cover(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(page.zoom(), nullptr);
    QTest::keyClick(page.zoom(), Qt::Key_Escape);
    EXPECT_EQ(page.zoom(), nullptr);

    // Leaving the screen forgets the selected album.
    page.hide();
    EXPECT_FALSE(nav.selectedAlbum());
}

TEST_F(AlbumPageTest, AnswersForAnEarlierAppearanceAreDropped) {
    services.serve("Mar de fondo", "Ana");
    const Album album = albumTitled("Mar de fondo");
    AlbumPage page(pageContext(), album);
    page.resize(900, 700);
    page.show();
    page.hide();  // before any answer could arrive
    const size_t asked = 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.fake.targets().size() >= asked; }, 20000));
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(page.info());
    EXPECT_FALSE(page.credits());
    EXPECT_FALSE(services.credits.scanned().count(album.id()));
    EXPECT_FALSE(page.header()->isWide());
    page.show();
    EXPECT_EQ(page.loads(), 3u);  // shown, hidden, shown again
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page); }, 20000));
    EXPECT_TRUE(services.credits.scanned().count(album.id()));
}

TEST_F(AlbumPageTest, WhatTheCreditsAnswerTellsTheIndex) {
    const Album album = albumTitled("Luz norte");
    services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
    struct Case {
        const char* name;
        std::function<void()> serve;
        Kind kind;
        bool scanned;
    };
    // In this order: a failure and the switch are not remembered by the
    // service, a miss is.
    const Case cases[] = {
        {"failed", [&] { services.fake.answer("/mb/ws/2/release-group?", 503, ""); }, Kind::failed, false},
        // Switched off is no answer about the album: the crawl asks again once it is back on.
        {"switched off", [&] { services.settings.set("infoOnline", false); }, Kind::switchedOff, false},
        {"not found",
         [&] {
             services.settings.set("infoOnline", true);
             services.fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
         },
         Kind::notFound, true},
    };
    for (const Case& c : cases) {
        c.serve();
        AlbumPage page(pageContext(), album);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page); }, 20000)) << c.name;
        EXPECT_EQ(page.credits()->kind, c.kind) << c.name;
        EXPECT_EQ(services.credits.scanned().count(album.id()), c.scanned ? 1u : 0u) << c.name;
        EXPECT_TRUE(services.credits.people().empty()) << c.name;
        // The card shows nothing for a lookup without credits.
        EXPECT_EQ(page.creditsCard()->shown(), AlbumCreditsCard::Shown::nothing) << c.name;
    }
}

TEST_F(AlbumPageTest, ATitleSavedInTheTagEditorShowsOnTheOpenPage) {
    test::ScopedDataHome data{test::makeTempDir("data")};
    const Album album = albumTitled("Mar de fondo");
    AlbumPage page(pageContext(), album);
    page.resize(1280, 900);
    page.show();
    ASSERT_EQ(page.trackList()->rows()[0]->track().title, "Ola");

    TagEditorSheet editor(album, {library.get(), &artwork, &nav});
    editor.show();
    QLineEdit& title = editor.rowField(0, 2);
    title.selectAll();
    title.insert("Ola nueva");
    QTest::mouseClick(&editor.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.result() == QDialog::Accepted; }, 20000));
    // The album keeps its key: nothing is opened, the page on screen shows the new title.
    EXPECT_FALSE(nav.openAlbum().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.trackList()->rows()[0]->track().title == "Ola nueva"; }, 5000));
    EXPECT_EQ(page.album().tracks().front().title, "Ola nueva");
}

TEST_F(AlbumPageTest, EditionsActionsAndShelves) {
    const Album luz = albumTitled("Luz norte");
    const Album remaster = albumTitled("Luz norte (Remastered)");
    std::vector<std::pair<TagSheet, std::string>> sheets;
    PageContext c = pageContext();
    c.openTagSheet = [&](TagSheet which, const Album& a, QWidget*) { sheets.emplace_back(which, a.id()); };
    AlbumPage page(c, luz);
    page.resize(1280, 900);
    page.show();

    // Two editions: this one marked, a click on the other opens it.
    ASSERT_NE(page.editions(), nullptr);
    EXPECT_EQ(page.editions()->chipTexts(), QStringList({"*Original · FLAC 16/44,1", "Remastered · FLAC 16/44,1"}));
    QTest::mouseClick(page.editions()->chips()[0], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(nav.openAlbum());
    QTest::mouseClick(page.editions()->chips()[1], Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(nav.openAlbum());
    EXPECT_EQ(nav.openAlbum()->id(), remaster.id());
    AlbumPage single(c, albumTitled("Mar de fondo"));
    EXPECT_EQ(single.editions(), nullptr);

    // The actions reach the player and the listen-later list.
    AlbumActionBar& bar = *page.actions();
    bar.playButton()->click();
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Faro"}));
    bar.queueButton()->click();
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Faro", "Faro"}));
    EXPECT_EQ(bar.laterButton()->text(), "MÁS TARDE");
    bar.laterButton()->click();
    EXPECT_TRUE(later.contains(luz.id()));
    EXPECT_EQ(bar.laterButton()->text(), "GUARDADO");
    later.toggle(luz.id());
    EXPECT_EQ(bar.laterButton()->text(), "MÁS TARDE");

    // The more-menu: tag sheets through the page's hook, the file shown.
    std::unique_ptr<QMenu> menu(bar.moreMenu(&page));
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"Reproducir a continuación", "Iniciar radio", "▸ Añadir a lista",
                                                        "—", "Editar etiquetas…", "Completar datos desde MusicBrainz…",
                                                        "Historial de etiquetas…", "Mostrar en el gestor de archivos"}));
    entry(*menu, "Completar datos desde MusicBrainz…")->trigger();
    entry(*menu, "Editar etiquetas…")->trigger();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], std::make_pair(TagSheet::fixer, luz.id()));
    EXPECT_EQ(sheets[1].first, TagSheet::editor);
    entry(*menu, "Mostrar en el gestor de archivos")->trigger();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], luz.tracks().front().path);

    // Without a hook the sheet says it is not available yet.
    AlbumPage bare(pageContext(), luz);
    std::unique_ptr<QMenu> plain(bare.actions()->moreMenu(&bare));
    entry(*plain, "Historial de etiquetas…")->trigger();
    auto* stand = bare.findChild<QDialog*>("tagSheetPlaceholder");
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->windowTitle(), "Historial de etiquetas");
    stand->reject();

    // Shelves: the artist's other album; no genre, no second shelf.
    EXPECT_EQ(page.shelves()->shelfTitles(), QStringList({"Más de Bruno"}));
    EXPECT_EQ(page.shelves()->shelfAlbums(), (std::vector<std::vector<std::string>>{{"Luz norte (Remastered)"}}));

    // Another computer's library: only playback and playlists in the menu.
    library->useRemote(std::string("Estudio"));
    std::unique_ptr<QMenu> remote(bar.moreMenu(&page));
    EXPECT_EQ(entries(*remote),
              (std::vector<std::string>{"Reproducir a continuación", "Iniciar radio", "▸ Añadir a lista"}));
}

// The shelves look through the whole library and lie below the fold: the
// page paints first, then fills them.
TEST_F(AlbumPageTest, ShelvesFillAfterTheFirstPaint) {
    AlbumPage page(pageContext(), albumTitled("Luz norte"));
    auto* shelves = page.findChild<AlbumShelves*>();
    ASSERT_NE(shelves, nullptr);
    page.resize(1280, 900);
    page.show();
    EXPECT_FALSE(shelves->filled());
    (void)page.grab();
    EXPECT_FALSE(shelves->filled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelves->filled(); }));
    EXPECT_EQ(shelves->shelfTitles(), QStringList({"Más de Bruno"}));
    EXPECT_FALSE(shelves->isHidden());
}

TEST_F(AlbumPageTest, InformationCardsFollowTheirSheets) {
    services.serve("Mar de fondo", "Ana");
    const Album album = albumTitled("Mar de fondo");
    std::vector<std::string> urls;
    PageContext c = pageContext();
    c.openUrl = [&](const std::string& url) { urls.push_back(url); };
    AlbumPage page(c, album);
    page.resize(1280, 900);
    page.show();
    EXPECT_EQ(page.albumCard()->shownTexts(), QStringList({"Buscando en MusicBrainz y Wikipedia…"}));
    EXPECT_EQ(page.artistCard()->bioTexts(), QStringList({"Buscando al artista…"}));
    EXPECT_EQ(page.artistCard()->countText(), "1 ÁLBUM EN TU BIBLIOTECA");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page); }, 20000));
    EXPECT_EQ(page.albumCard()->shownTexts(),
              QStringList({"Publicado=2 de marzo de 1999", "Sello=Sello Azul, Otro",
                           "Wikipedia no tiene un artículo sobre este álbum.",
                           QString("MUSICBRAINZ ↗ https://musicbrainz.org/release-group/") + test::PageServices::kGroup}));
    EXPECT_EQ(page.artistCard()->factTexts(),
              QStringList({"Tipo=Artista", "Vida=Nacido en 1961", "Origen=Cádiz", "País=España"}));
    const QStringList bio = page.artistCard()->bioTexts();
    ASSERT_EQ(bio.size(), 3);
    EXPECT_EQ(bio[0], "Wikipedia no tiene una biografía de este artista.");
    EXPECT_EQ(bio[1], "WEB OFICIAL ↗ https://ana.example");
    // A link opens its address.
    for (auto* b : page.artistCard()->findChildren<QPushButton*>())
        if (b->text() == "WEB OFICIAL ↗") b->click();
    EXPECT_EQ(urls, std::vector<std::string>{"https://ana.example"});
    // The button opens the artist's page.
    static_cast<QPushButton*>(page.artistCard()->openButton())->click();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), NavValue(ArtistRef{"Ana"}));

    // A sheet that cannot be found shows the service's message.
    AlbumPage other(c, albumTitled("Luz norte"));
    services.fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(other); }, 20000));
    ASSERT_EQ(other.albumCard()->shownTexts().size(), 1);
    EXPECT_EQ(other.albumCard()->shownTexts()[0].toStdString(), other.info()->message);
    EXPECT_TRUE(other.artistCard()->factTexts().isEmpty());
    EXPECT_EQ(other.artistCard()->countText(), "2 ÁLBUMES EN TU BIBLIOTECA");
}

TEST_F(AlbumPageTest, ALongChipRowWrapsWithinANarrowPage) {
    const Album album = albumTitled("Mar de fondo");
    // Plays, a favourite, a last play and the date added: four chips.
    for (const Track& t : album.tracks()) {
        player->stats().recordPlay(t.path);
        player->stats().toggleFavorite(t.path);
    }
    AlbumPage page(pageContext(), album);
    page.resize(480, 900);  // beside the sidebar and the inspector in the main window at its least width
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(page.header()->chipTexts().size(), 3);
    QWidget* viewport = page.scroll()->viewport();
    EXPECT_LE(page.scroll()->widget()->width(), viewport->width());
    std::vector<QWidget*> parts{page.scroll()->widget()};
    while (!parts.empty()) {
        QWidget* w = parts.back();
        parts.pop_back();
        if (!w->isVisibleTo(&page)) continue;
        const QRect r(w->mapTo(viewport, QPoint()), w->size());
        EXPECT_LE(r.right(), viewport->width()) << w->metaObject()->className();
        if (qobject_cast<QScrollArea*>(w)) continue;
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) parts.push_back(child);
    }
    test::saveScreenshot(page, "album-page-chips-narrow");
}

// A title keeps every line it shows whole, however narrow the page (480: the
// main window at its least width, 780: at 1366 beside the sidebar and the
// inspector); one too long for its lines ends in "…".
TEST_F(AlbumPageTest, ATitleKeepsEveryLineItShows) {
    const std::vector<std::string> titles{"Beethoven: Symphony No. 9",
                                          "Songs from the Lighthouse at the Edge of the Northern Seas I"};
    for (const std::string& album : titles)
        for (const char* disc : {"1", "2"})
            test::makeFlac(music + "/" + album.substr(0, 5) + "/" + disc + ".flac",
                           {"TITLE=Presto", "ARTIST=Orquesta", "ALBUM=" + album, "TRACKNUMBER=1",
                            std::string("DISCNUMBER=") + disc});
    library->rescan(true);
    ASSERT_TRUE(idle());
    for (const std::string& name : titles)
        for (int width : {480, 780}) {
            AlbumPage page(pageContext(), albumTitled(name));
            page.resize(width, 560);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
            auto* title = page.header()->findChild<QLabel*>(QStringLiteral("title"));
            ASSERT_NE(title, nullptr);
            const QString shown = title->text().replace(QChar(u'\n'), QChar(u' ')), full = QString::fromStdString(name);
            EXPECT_GE(title->height(), title->heightForWidth(title->width())) << name << " " << width;
            EXPECT_TRUE(shown == full || shown.endsWith(QChar(0x2026))) << shown.toStdString();
            test::saveScreenshot(page, QString("album-page-title-%1-%2").arg(name.size()).arg(width));
        }
}

TEST_F(AlbumPageTest, NarrowAndWideArrangementsAndScreenshots) {
    services.serve("Mar de fondo", "Ana");
    const Album album = albumTitled("Mar de fondo");
    Player& p = *player;
    p.stats().recordPlay(album.tracks()[0].path);
    notes.set("album:" + album.id(), "La escuché en un tren nocturno.");
    for (bool dark : {true, false}) {
        appearance(dark);
        AlbumPage page(pageContext(), album);
        page.resize(1300, 2000);
        page.show();
        test::saveScreenshot(page, QString("album-page-loading-%1").arg(dark ? "dark" : "light"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page); }, 20000));
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(page.notes()->text(), "La escuché en un tren nocturno.");
        test::saveScreenshot(page, QString("album-page-wide-%1").arg(dark ? "dark" : "light"));
        page.resize(1099, 2200);
        EXPECT_FALSE(page.header()->isWide());
        for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(page.info()->kind, InfoResult<AlbumInfo>::Kind::found);  // the state stays
        test::saveScreenshot(page, QString("album-page-narrow-%1").arg(dark ? "dark" : "light"));
    }
    appearance(true);
}

}  // namespace
}  // namespace quavel
