// The artist page over the real library, player, credits index and
// information service (on the music services faked on loopback): the own
// albums found whatever the letter case and accents, the albums the credits
// index adds, the counters and play buttons through the real player, the
// cards with and without a sheet, a running crawl shown and applied at most
// once a second, the page opened from the main window for a credited person,
// and screenshots for review.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <functional>

#include "MainContentModels.h"
#include "PageServices.h"
#include "PagesHarness.h"
#include "Player/Player.h"
#include "Stores/NotesStore.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Pages/AlbumArtistCard.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/ArtistCards.h"
#include "UI/Pages/ArtistPage.h"
#include "UI/Pages/ArtistPhoto.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Pages/ArtistsView.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Pages/PageBackdrop.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Shell/ShellFakes.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

const std::string kBerta = test::PageServices::kBass;

struct ArtistPageTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    test::PageServices services;
    NotesStore notes{dir + "/notes.json", clock};

    void SetUp() override {
        test::PagesHarness::SetUp();
        WebCard::setAnimated(false);
        // Berta plays on Ana's record and on Bruno's; Ana sings on Bruno's.
        services.credits.record(albumTitled("Mar de fondo"),
                                {{"Berta", kBerta, {"bajo"}, {1}, "Intérpretes"},
                                 {"Ana", std::nullopt, {"voz"}, {}, "Intérpretes"}});
        services.credits.record(albumTitled("Luz norte"), {{"Berta", kBerta, {"bajo", "coros"}, {}, "Intérpretes"},
                                                           {"ana", std::nullopt, {"voz"}, {}, "Intérpretes"}});
    }

    ContentView::Models mainWindowModels(test::FakeShellLibrary& shell, AppNav& nav) {
        return test::mainContentModels(*this, services, shell, nav);
    }

    // Kai sings only on a compilation (older than Bruno's records); Bruno has
    // two records and a song on it. The online services know neither.
    void addCompilation() {
        test::makeFlac(music + "/Varios/Éxitos/01.flac",
                       {"TITLE=Brisa", "ARTIST=Kai", "ALBUMARTIST=Varios", "ALBUM=Éxitos", "DATE=1990"});
        test::makeFlac(music + "/Varios/Éxitos/02.flac",
                       {"TITLE=Faro (en vivo)", "ARTIST=Bruno", "ALBUMARTIST=Varios", "ALBUM=Éxitos", "DATE=1990"});
        library->rescan(true);
        services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
        services.fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    }

    PageContext pageContext() {
        PageContext c = context();
        c.info = &services.info;
        c.credits = &services.credits;
        c.portraits = &services.portraits;
        c.notes = &notes;
        c.clock = &services.clock;
        return c;
    }
};

TEST_F(ArtistPageTest, OwnAlbumsWhateverTheSpellingAndTheAlbumsTheCreditsAdd) {
    services.serve("Mar de fondo", "Ana");
    ArtistPage page(pageContext(), "ÁNA");
    page.resize(1280, 1000);
    page.show();
    EXPECT_EQ(page.gridTitles(), QStringList({"Discografía", "También aparece en"}));
    ASSERT_EQ(page.gridItems().size(), 2u);
    EXPECT_EQ(page.gridItems()[0], QStringList({"Mar de fondo"}));
    // Credited on its own album too: that one stays under "Discografía" only.
    EXPECT_EQ(page.gridItems()[1], QStringList({"Luz norte|voz"}));
    EXPECT_EQ(page.counterTexts(), QStringList({"1 ÁLBUM", "2 PISTAS", "0 REPRODUCCIONES"}));
    EXPECT_EQ(page.notes()->key(), "artist:ana");
    // While the sheet loads: a progress indicator, and what the index knows.
    EXPECT_TRUE(page.bioCard()->showsProgress());
    EXPECT_EQ(page.factsCard()->shownTexts(), QStringList({"En créditos=2 álbumes", "Funciones=voz"}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info().has_value(); }, 20000));
    EXPECT_EQ(page.kindText(), "ARTISTA");
    EXPECT_EQ(page.bioCard()->shownTexts(),
              QStringList({"Wikipedia no tiene una biografía de «ÁNA».", "WEB OFICIAL ↗ https://ana.example",
                           QString("MUSICBRAINZ ↗ https://musicbrainz.org/artist/") + test::PageServices::kArtist}));
    EXPECT_EQ(page.factsCard()->shownTexts(), QStringList({"Nacimiento=1961", "Origen=Cádiz", "País=España",
                                                           "eyebrow:ESTILOS", "chips:jazz"}));

    // The buttons play the artist's tracks; a play counts on the counter.
    page.playButton()->click();
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Ola", "Marea"}));
    page.shuffleButton()->click();
    EXPECT_EQ(player->queue().size(), 2u);
    player->stats().recordPlay(albumTitled("Mar de fondo").tracks()[0].path);
    EXPECT_EQ(page.counterTexts()[2], "1 REPRODUCCIÓN");
}

TEST_F(ArtistPageTest, ACreditedPersonWithoutAlbumsAndACrawlUnderWay) {
    services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
    services.fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    ArtistPage page(pageContext(), "Berta", kBerta);
    page.resize(1099, 1000);
    page.show();
    EXPECT_EQ(page.gridTitles(), QStringList({"También aparece en"}));
    // By year: 1999, then 2005.
    EXPECT_EQ(page.gridItems()[0], QStringList({"Mar de fondo|bajo", "Luz norte|bajo · coros"}));
    EXPECT_EQ(page.counterTexts(), QStringList({"0 ÁLBUMES", "0 PISTAS", "0 REPRODUCCIONES"}));
    EXPECT_EQ(page.playButton(), nullptr);
    EXPECT_EQ(page.backdrop().track()->album, "Mar de fondo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info().has_value(); }, 20000));
    EXPECT_EQ(page.info()->kind, InfoResult<ArtistInfo>::Kind::notFound);
    EXPECT_EQ(page.bioCard()->shownTexts(), QStringList({QString::fromStdString(page.info()->message)}));
    EXPECT_EQ(page.factsCard()->shownTexts(), QStringList({"En créditos=2 álbumes", "Funciones=bajo, coros"}));

    // A new credit waits for its second; then the page takes it.
    const int builds = page.builds();
    services.credits.record(albumTitled("Luz norte (Remastered)"), {{"Berta", kBerta, {"contrabajo"}, {}, "Intérpretes"}});
    EXPECT_EQ(page.gridItems()[0].size(), 2);
    EXPECT_FALSE(page.refreshIfDue());
    services.credits.record(albumTitled("Luz norte (Remastered)"), {{"Berta", kBerta, {"contrabajo"}, {}, "Intérpretes"}});
    services.clock.advance(ArtistPage::kCrawlRefresh);
    EXPECT_TRUE(page.refreshIfDue());
    EXPECT_EQ(page.builds(), builds + 1);  // two changes, one update
    EXPECT_EQ(page.gridItems()[0].size(), 3);

    // The crawl's progress shows while it runs and goes when it ends.
    EXPECT_TRUE(page.crawlText().isEmpty());
    services.credits.crawl([this] { return library->albums(); });
    EXPECT_TRUE(page.crawlText().startsWith("Leyendo los créditos de tu biblioteca: "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.credits.crawling(); }, 20000));
    EXPECT_TRUE(page.crawlText().isEmpty());
}

TEST_F(ArtistPageTest, TheBlurredCoverShowsBehindTheArtistAndTheAlbumPage) {
    // A red cover: the page's margin beside the first card takes its tint.
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(QColor(230, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString(music + "/Ana/Mar de fondo/cover.jpg"), "JPEG"));
    services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
    services.fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    ArtistPage artist(pageContext(), "Ana");
    AlbumPage album(pageContext(), albumTitled("Mar de fondo"));
    for (QWidget* page : {static_cast<QWidget*>(&artist), static_cast<QWidget*>(&album)}) {
        const PageBackdrop& backdrop = page == &artist ? artist.backdrop() : album.backdrop();
        page->resize(1200, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return backdrop.hasCover(); }, 20000));
        const QColor margin = page->grab().toImage().pixelColor(12, 12);
        EXPECT_GT(margin.red(), HomeStyle::bg().red() + 30) << page->metaObject()->className();
    }
}

TEST_F(ArtistPageTest, AnArtistHeardOnACompilationIsFoundAndCountedAlike) {
    addCompilation();
    ASSERT_TRUE(idle());

    ArtistsView artists(pageContext(), "kai");
    ASSERT_EQ(artists.shown().size(), 1u);
    EXPECT_EQ(artists.shown()[0].name, "Kai");
    EXPECT_EQ(artists.shown()[0].albums.size(), 1u);

    ArtistPage kai(pageContext(), "Kai");
    EXPECT_EQ(kai.gridItems().at(0), QStringList({"Éxitos"}));
    EXPECT_EQ(kai.counterTexts().at(0), "1 ÁLBUM");
    kai.playButton()->click();
    EXPECT_EQ(queueTitles(), (std::vector<std::string>{"Brisa"}));  // Kai's song, not the whole record

    // The album page's artist card and the drawer count Bruno's albums alike.
    AlbumPage album(pageContext(), albumTitled("Luz norte"));
    const size_t drawer = SheetText::localAlbums("Bruno", library->albums()).size();
    EXPECT_EQ(drawer, 3u);
    EXPECT_EQ(album.artistCard()->countText(), "3 ÁLBUMES EN TU BIBLIOTECA");
}

TEST_F(ArtistPageTest, AnArtistsPictureIsTheSameOnTheTileAndThePage) {
    addCompilation();
    ASSERT_TRUE(idle());

    ArtistsView artists(pageContext(), "");
    for (const std::string name : {"Kai", "Bruno", "Varios"}) {
        SCOPED_TRACE(name);
        const auto& shown = artists.shown();
        const auto row = std::find_if(shown.begin(), shown.end(), [&](const auto& a) { return a.name == name; });
        ASSERT_NE(row, shown.end());
        const std::optional<Track> tile = artists.pictureTrack(int(row - shown.begin()));
        ArtistPage page(pageContext(), name);
        auto* photo = page.findChild<ArtistPhoto*>();
        ASSERT_NE(photo, nullptr);
        const std::optional<Track>& portrait = photo->fallback()->track();
        // A cover, not the empty disc, and the same one.
        ASSERT_TRUE(tile.has_value());
        ASSERT_TRUE(portrait.has_value());
        EXPECT_EQ(tile->path, portrait->path);
        // One of the artist's own records comes before the compilation, which is older.
        const std::string expected = name == "Bruno" ? "Luz norte" : "Éxitos";
        EXPECT_EQ(tile->displayAlbum(), expected);
        if (name == "Kai") {
            EXPECT_EQ(tile->title, "Brisa");  // their own song on it
        }
    }
}

TEST_F(ArtistPageTest, TheMainWindowOpensItForACreditedPerson) {
    test::FakeShellLibrary shell;
    AppNav nav;
    services.fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[]})");
    ContentView view(mainWindowModels(shell, nav));
    view.resize(1300, 800);
    view.show();
    view.push(albumTitled("Mar de fondo"));
    EXPECT_EQ(view.pageKind(), "AlbumDetailView");
    EXPECT_EQ(view.pageTitle(), "Mar de fondo");
    view.push(CreditRef{"Berta", kBerta});
    ASSERT_EQ(view.pageKind(), "ArtistPage");
    EXPECT_EQ(view.pageTitle(), "Berta");
    auto* page = qobject_cast<ArtistPage*>(view.shownPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mbid(), kBerta);
    EXPECT_EQ(page->gridItems()[0].size(), 2);
    view.push(ArtistRef{"Bruno"});
    EXPECT_EQ(qobject_cast<ArtistPage*>(view.shownPage())->gridItems()[0],
              QStringList({"Luz norte", "Luz norte (Remastered)"}));
}

// The first-start layout, the inspector open: the main window at a laptop's
// 1366×768 leaves the page about 780 px, at its least width about 500. In both
// languages the counters and buttons show whole, nothing runs past the page's
// right edge, and a long name shows whole or with "…" in all the room the
// page gives it, the same after the window was resized and back.
TEST_F(ArtistPageTest, BesideTheInspectorOnALaptopEverythingShowsWhole) {
    services.serve("Mar de fondo", "Ana");
    player->stats().recordPlay(albumTitled("Mar de fondo").tracks()[0].path);
    test::makeFlac(music + "/Orquesta/Sinfonías/01.flac", {"TITLE=Allegro", "ARTIST=Orquesta Sinfónica de Galicia",
                                                           "ALBUM=Sinfonías", "DATE=2001"});
    test::makeFlac(music + "/Mira/Lights/01.flac",
                   {"TITLE=Streetlights", "ARTIST=Mira & The Satellites", "ALBUM=Lights", "DATE=2019"});
    library->rescan(true);
    ASSERT_TRUE(idle());
    const QSize least = MainWindow::minimumContentSize();
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage shown(language);
        for (const char* name : {"Ana", "Orquesta Sinfónica de Galicia", "Mira & The Satellites"}) {
            for (const QSize size : {QSize(1366, 740), least}) {
                const std::string at = std::string(language) + " " + name + " " + std::to_string(size.width());
                test::FakeShellLibrary shell;
                AppNav nav;
                ContentView view(mainWindowModels(shell, nav));
                view.resize(size);
                view.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
                view.push(ArtistRef{name});
                auto* page = qobject_cast<ArtistPage*>(view.shownPage());
                ASSERT_NE(page, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return page->info().has_value(); }, 20000));
                for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
                ASSERT_LT(page->width(), 900) << "the inspector is open";

                auto* area = page->findChild<QScrollArea*>();
                ASSERT_NE(area, nullptr);
                QWidget* viewport = area->viewport();
                std::vector<QWidget*> parts{area->widget()};
                while (!parts.empty()) {
                    QWidget* w = parts.back();
                    parts.pop_back();
                    if (!w->isVisibleTo(page)) continue;
                    const QRect r(w->mapTo(viewport, QPoint()), w->size());
                    EXPECT_LE(r.right(), viewport->width()) << at << " " << w->metaObject()->className() << " "
                                                            << w->objectName().toStdString();
                    if (qobject_cast<QScrollArea*>(w)) continue;
                    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) parts.push_back(child);
                }
                // The counters' words and the buttons' texts are not cut.
                for (QPushButton* b : {page->playButton(), page->shuffleButton(), page->radioButton()}) {
                    ASSERT_NE(b, nullptr);
                    EXPECT_GE(b->width(), b->sizeHint().width()) << at << " " << b->text().toStdString();
                }
                ASSERT_EQ(page->counterTexts().size(), 3);
                for (QWidget* stat : page->findChildren<QWidget*>(QStringLiteral("stat")))
                    for (QLabel* label : stat->findChildren<QLabel*>())
                        EXPECT_GE(label->width(), label->sizeHint().width()) << at << " " << label->text().toStdString();
                // The name: whole, or cut with "…" only when it has the page's whole width beside the portrait.
                FittedTitle* title = page->nameLabel();
                ASSERT_NE(title, nullptr);
                for (const QString& line : title->text().split('\n'))
                    EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->width()) << at;
                if (title->isCut()) {
                    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << at;
                    const QRect box(title->mapTo(viewport, QPoint()), title->size());
                    EXPECT_GE(box.right(), viewport->width() - 44 - 8) << at << " the name leaves room unused";
                }
                const QString before = title->text();
                view.resize(size.width() == least.width() ? QSize(1366, 740) : least);
                for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
                view.resize(size);
                for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
                EXPECT_EQ(page->nameLabel()->text(), before) << at << " after a resize and back";
                if (std::string(name) != "Ana") continue;
                for (bool dark : {true, false}) {
                    appearance(dark);
                    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
                    test::saveScreenshot(view, QStringLiteral("artist-page-inspector-%1-%2-%3")
                                                   .arg(QString::fromLatin1(language))
                                                   .arg(size.width())
                                                   .arg(QString::fromLatin1(dark ? "dark" : "light")));
                }
                appearance(true);
            }
        }
    }
}

TEST_F(ArtistPageTest, Screenshots) {
    player->stats().recordPlay(albumTitled("Mar de fondo").tracks()[0].path);
    notes.set("artist:ana", "Su directo en Cádiz.");
    for (bool withInfo : {true, false}) {
        if (withInfo) services.serve("Mar de fondo", "Ana");
        else services.fake.answer("/mb/ws/2/artist?", 503, "");
        for (bool dark : {true, false}) {
            appearance(dark);
            for (int width : {1300, 1000}) {
                ArtistPage page(pageContext(), withInfo ? "Ana" : "Berta", withInfo ? std::nullopt : std::optional(kBerta));
                page.resize(width, 1500);
                page.show();
                ASSERT_TRUE(QTest::qWaitFor([&] { return page.info().has_value(); }, 20000));
                for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
                test::saveScreenshot(page, QString("artist-page-%1-%2-%3")
                                               .arg(withInfo ? "sheet" : "nosheet", dark ? "dark" : "light")
                                               .arg(width));
            }
        }
    }
    appearance(true);
}

}  // namespace
}  // namespace quavel
