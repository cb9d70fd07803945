// The full player window over a real Library and a real Player on a scripted
// engine: sections and the browser, the drawer, the centre, the transport
// bar, the signal-path column, status ticks that repaint only the live
// widgets, and screenshots at the smallest and the usual size.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTableView>

#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Kit/Look.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/GoldTag.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/PageServices.h"
#include "UI/Pages/PagesHarness.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "UI/PlayerWindows/FullPlayerBottomBar.h"
#include "UI/PlayerWindows/FullPlayerBrowser.h"
#include "UI/PlayerWindows/FullPlayerCentre.h"
#include "UI/PlayerWindows/FullPlayerSidebar.h"
#include "UI/PlayerWindows/PlayerFullView.h"
#include "UI/PlayerWindows/SignalPathColumn.h"
#include "UI/PlayerWindows/UpNextCard.h"
#include "UI/PlayerWindows/WindowFixture.h"
#include "support/OnADisplay.h"
#include "support/Screenshot.h"
#include "support/TextContrast.h"

namespace quavel {
namespace {

using B = FullPlayerBottomBar::Control;

class PlayerFullViewTest : public test::PagesHarness {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PageServices services;  // the album page's online sheets, faked on loopback
    std::vector<std::string> opened;
    std::unique_ptr<PlayerFullView> view;
    test::PlayerHarness& h() { return playerHarness; }

    void SetUp() override {
        test::PagesHarness::SetUp();
        makeView();
    }
    // The window, built in the language in force.
    void makeView() {
        view.reset();
        PlayerFullView::Parts parts;
        parts.library = library.get();
        parts.openWindow = [this](const std::string& id) { opened.push_back(id); };
        parts.settings = &settings;
        parts.covers = &artwork;
        parts.pages = context();
        parts.pages.info = &services.info;
        parts.pages.credits = &services.credits;
        // The album page's artist card asks for a portrait: none here, so no lookup leaves the test.
        parts.pages.portraits = &services.portraits;
        parts.outputs.discovered = [] { return std::vector<NetworkDevice>{}; };
        // The drawer's panes ask nothing of the network here.
        parts.drawer.lyrics = [](const Track&, bool, DrawerSources::LyricsDone) {};
        parts.drawer.artist = [](const std::string&, DrawerSources::ArtistDone) {};
        parts.drawer.album = [](const std::string&, const std::string&, DrawerSources::AlbumDone) {};
        view = std::make_unique<PlayerFullView>(*player, std::move(parts));
    }
    void show(QSize size = {1500, 940}) {
        view->resize(size);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->centre()->deck()->ticker().stop();
    }
    CoreStatus status(int index, double position, bool paused = false) {
        CoreStatus s = test::PlayerHarness::playing(index, position, paused);
        const Track& t = player->queue().at(size_t(index));
        s.duration = 200;  // the generated files are a moment long
        s.trackID = t.id;
        s.source = test::sourceFormatOf(t);
        s.output.deviceName = "Topping D90";
        s.output.streamRate = double(t.sampleRate);
        s.output.deviceRate = double(t.sampleRate);
        return s;
    }
    // A new window as it opens on a laptop, playing the first of `entries`
    // library tracks through the sound server (the longest verdict).
    void openPlayingThroughTheServer(size_t entries) {
        makeView();
        std::vector<Track> queue;
        while (queue.size() < entries) queue.push_back(library->tracks().at(queue.size() % library->tracks().size()));
        player->play(queue, 0);
        CoreStatus s = status(0, 30);
        s.output.pcm = "default";
        h().tick(s);
        WindowFit::open(view.get(), {1500, 940});
        show(view->size());
    }
    // The up-next rows that the list shows whole.
    static size_t wholeRows(const UpNextCard& next) {
        const QWidget* viewport = next.list()->viewport();
        size_t whole = 0;
        for (size_t i = 0; i < next.rowCount(); ++i)
            if (viewport->rect().contains(QRect(next.row(i)->mapTo(viewport, QPoint()), next.row(i)->size()))) ++whole;
        return whole;
    }
    void playAlbum(const std::string& title, double position = 30) {
        player->play(albumTitled(title).tracks().toVector(), 0);
        h().tick(status(0, position));
    }
};

TEST_F(PlayerFullViewTest, OpensOnTheNowPlayingCentre) {
    EXPECT_EQ(view->section(), "now");
    EXPECT_TRUE(view->showsCentre());
    EXPECT_EQ(view->sidebar()->section(), "now");
    EXPECT_FALSE(view->drawer());
    EXPECT_EQ(view->minimumSize(), QSize(1240, 800));
    EXPECT_EQ(PlayerFullView::items().size(), 9u);
    EXPECT_EQ(PlayerFullView::items().count("now"), 0u);
    EXPECT_EQ(view->sidebar()->rowTitle("hires"), "Alta resolución");
}

TEST_F(PlayerFullViewTest, SectionsShowTheirBrowserAtItsRoot) {
    show();
    QTest::mouseClick(view->sidebar()->row("library"), Qt::LeftButton);
    EXPECT_EQ(view->section(), "library");
    EXPECT_FALSE(view->showsCentre());
    auto* grid = qobject_cast<AlbumGridView*>(view->browser()->rootPage());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model().rowCount(), 2);  // the two editions of one record are grouped
    QTest::mouseClick(view->sidebar()->row("albums"), Qt::LeftButton);
    EXPECT_EQ(view->sidebar()->section(), "albums");
    ASSERT_NE(qobject_cast<AlbumGridView*>(view->browser()->rootPage()), nullptr);

    // An album, then back; an artist's albums, matched exactly; the highlighted row again returns to the root.
    view->browser()->push(albumTitled("Mar de fondo"));
    EXPECT_EQ(view->browser()->depth(), 1u);
    auto* page = qobject_cast<AlbumPage*>(view->browser()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->album().title(), "Mar de fondo");
    EXPECT_TRUE(view->browser()->backButton()->isVisibleTo(view.get()));
    view->browser()->push(ArtistRef{"Bruno"});
    auto* artist = qobject_cast<AlbumGridView*>(view->browser()->currentPage());
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->model().rowCount(), 1);
    view->browser()->push(GenreRef{"Jazz"});  // no page for other kinds here
    EXPECT_EQ(view->browser()->depth(), 2u);
    QTest::mouseClick(view->browser()->backButton(), Qt::LeftButton);
    QTest::mouseClick(view->browser()->backButton(), Qt::LeftButton);
    EXPECT_EQ(view->browser()->depth(), 0u);
    EXPECT_FALSE(view->browser()->backButton()->isVisibleTo(view.get()));
    view->browser()->push(albumTitled("Luz norte"));
    QTest::mouseClick(view->sidebar()->row("albums"), Qt::LeftButton);
    EXPECT_EQ(view->browser()->depth(), 0u);

    // "Ahora suena" floats over the browser and returns to the centre.
    view->browser()->push(albumTitled("Luz norte"));
    QTest::mouseClick(view->browser()->nowPlayingButton(), Qt::LeftButton);
    EXPECT_EQ(view->section(), "now");
    EXPECT_TRUE(view->showsCentre());
    QTest::mouseClick(view->sidebar()->row("albums"), Qt::LeftButton);
    EXPECT_EQ(view->browser()->depth(), 0u);
}

TEST_F(PlayerFullViewTest, ArtistGridMatchesTheNameExactly) {
    std::vector<Album> albums = library->albums();
    albums.emplace_back("z", "Otro", "bruno", 2001, std::vector<Track>{});
    const auto matched = FullPlayerBrowser::albumsOf(albums, "Bruno");
    ASSERT_EQ(matched.size(), 2u);
    for (const Album& a : matched) EXPECT_EQ(a.artist(), "Bruno");
}

TEST_F(PlayerFullViewTest, DrawerToggles) {
    const struct {
        std::optional<DrawerTab> before;
        DrawerTab asked;
        std::optional<DrawerTab> after;
    } cases[] = {
        {std::nullopt, DrawerTab::lyrics, DrawerTab::lyrics},
        {DrawerTab::lyrics, DrawerTab::lyrics, std::nullopt},
        {DrawerTab::lyrics, DrawerTab::artist, DrawerTab::artist},
        {DrawerTab::artist, DrawerTab::artist, std::nullopt},
        {DrawerTab::album, DrawerTab::artist, std::nullopt},
        {DrawerTab::album, DrawerTab::album, std::nullopt},
        {std::nullopt, DrawerTab::album, DrawerTab::album},
    };
    for (const auto& c : cases) {
        while (view->drawer() != c.before) view->toggleDrawer(c.before.value_or(*view->drawer()));
        view->toggleDrawer(c.asked);
        EXPECT_EQ(view->drawer(), c.after);
    }
    ASSERT_NE(view->infoDrawer(), nullptr);  // the real information drawer
}

// The window is dark whatever the appearance, its information drawer too.
TEST_F(PlayerFullViewTest, TheDrawerIsDarkInTheLightAppearance) {
    const auto appear = [](bool dark) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
    };
    appear(false);
    show();
    player->play({library->albums().front().tracks().front()}, 0);
    playerHarness.tick(test::PlayerHarness::playing(0, 0));
    for (const DrawerTab tab : {DrawerTab::artist, DrawerTab::album, DrawerTab::lyrics}) {
        view->toggleDrawer(tab);
        ASSERT_TRUE(view->infoDrawer());
        test::expectDrawerLook(*view->infoDrawer(), true, "tab " + std::to_string(int(tab)));
    }
    appear(true);
}

// Every text of every page inside the window reads against what is drawn
// under it, in both appearances and both languages; each page is saved for a look.
TEST_F(PlayerFullViewTest, EveryPageReadsInBothAppearances) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        makeView();
        playAlbum("Mar de fondo", 83);
        for (const bool dark : {false, true}) {
            appearance(dark);
            show({1240, 800});
            const std::string look = std::string(language) + (dark ? "-dark" : "-light");
            const auto check = [&](const std::string& page) {
                // Laid out and filled (the shelves come a turn of the loop later); the grab paints.
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                // White on the page kit's bright gradient (the album's play button and its own
                // edition) is that kit's look in both appearances, not judged here.
                std::vector<const QWidget*> gradient;
                for (QWidget* w : view->findChildren<QWidget*>())
                    if (w->inherits("quavel::GradientButton") ||
                        (w->objectName() == "editionChip" && w->cursor().shape() == Qt::ArrowCursor))
                        gradient.push_back(w);
                EXPECT_EQ(test::unreadableTexts(*view, 3.0, gradient), std::vector<std::string>{}) << page << " " << look;
                test::saveScreenshot(*view, QString::fromStdString("full-player-page-" + page + "-" + look));
            };
            // The centre, with each tab of the drawer open over it.
            view->choose("now");
            check("now");
            for (const DrawerTab tab : {DrawerTab::lyrics, DrawerTab::artist, DrawerTab::album}) {
                while (view->drawer() != tab) view->toggleDrawer(tab);
                // Slid open: its slide is gone.
                EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChildren<QPropertyAnimation*>().isEmpty(); }));
                check("now-drawer-" + std::to_string(int(tab)));
            }
            while (view->drawer()) view->toggleDrawer(*view->drawer());
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChildren<QPropertyAnimation*>().isEmpty(); }));
            for (const auto& [key, item] : PlayerFullView::items()) {
                view->choose(key);
                check(key);
            }
            // An album page, every part of it scrolled into sight: its editions and shelves too.
            view->choose("albums");
            view->browser()->push(albumTitled("Luz norte"));
            auto* album = qobject_cast<AlbumPage*>(view->browser()->currentPage());
            ASSERT_NE(album, nullptr);
            QScrollBar* bar = album->scroll()->verticalScrollBar();
            for (int part = 0, at = 0;; ++part, at += bar->pageStep()) {
                bar->setValue(at);
                check("album-" + std::to_string(part));
                if (at >= bar->maximum()) break;
            }
            view->browser()->push(ArtistRef{"Bruno"});
            check("artist");
            // Rows chosen in a table read too, with and without the focus.
            view->choose("tracks");
            auto* table = view->browser()->rootPage()->findChild<QTableView*>();
            ASSERT_NE(table, nullptr);
            table->selectRow(0);
            table->setFocus();
            check("tracks-chosen");
            view->setFocus();
            check("tracks-chosen-unfocused");
        }
    }
    appearance(true);
}

TEST_F(PlayerFullViewTest, BarButtonsAndKeysOpenTheDrawer) {
    show();
    FullPlayerBottomBar* bar = view->bottomBar();
    QTest::mouseClick(bar->control(B::lyrics), Qt::LeftButton);
    EXPECT_EQ(view->drawer(), DrawerTab::lyrics);
    EXPECT_TRUE(bar->isActive(B::lyrics));
    QTest::mouseClick(bar->control(B::info), Qt::LeftButton);
    EXPECT_EQ(view->drawer(), DrawerTab::artist);
    EXPECT_TRUE(bar->isActive(B::info));
    EXPECT_FALSE(bar->isActive(B::lyrics));
    view->toggleDrawer(DrawerTab::artist);
    view->toggleDrawer(DrawerTab::album);
    QTest::mouseClick(bar->control(B::info), Qt::LeftButton);  // asks for the album pane that is shown
    EXPECT_FALSE(view->drawer());
    view->activateWindow();
    QTest::keyClick(view.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->drawer(), DrawerTab::lyrics);
    QTest::keyClick(view.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->drawer(), DrawerTab::artist);
}

TEST_F(PlayerFullViewTest, OnALaptopTheColumnShowsWholeAndTheDrawerLeavesTheCentreItsPlace) {
    Track track = albumTitled("Mar de fondo").tracks().front();
    track.title = "Allegro ma non troppo from the Sonata in E minor for violin and cello";
    player->play({track}, 0);
    h().tick(status(0, 30));
    // The window as it opens on the test's screen, a laptop's.
    WindowFit::open(view.get(), view->sizeHint());
    ASSERT_LT(view->height(), 768);
    show(view->size());
    // The long title is wrapped and cut for the width its label really has.
    QLabel* title = view->centre()->titleLabel();
    const QStringList lines = title->text().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    for (const QString& line : lines)
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->width()) << line.toStdString();
    // Without the drawer the right column needs no scrolling: its cards and the next row are in view.
    auto* area = qobject_cast<QScrollArea*>(view->column()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->maximum() == 0; }, 1000))
        << area->verticalScrollBar()->maximum();
    const QRect next(view->column()->upNext()->mapTo(area->viewport(), QPoint()), view->column()->upNext()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(next));
    EXPECT_GE(next.height(), 44 + 2 * 18 + 20);

    // A drawer as tall as it may be dragged: the bar stays whole, the deck stays under the seek bar.
    settings.set("infoDrawerHeight", 760);
    view->toggleDrawer(DrawerTab::artist);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QWidget* slot = view->infoDrawer() ? view->infoDrawer()->parentWidget() : nullptr;
        return slot && slot->maximumHeight() == QWIDGETSIZE_MAX && slot->height() > 0;
    }, 5000));
    QCoreApplication::processEvents();
    const auto in = [&](QWidget* w) { return QRect(w->mapTo(view.get(), QPoint()), w->size()); };
    EXPECT_LE(in(view->infoDrawer()).bottom(), in(view->bottomBar()).top());
    EXPECT_EQ(in(view->bottomBar()).bottom(), view->height() - 1);
    EXPECT_LE(in(view->infoDrawer()).height(), view->infoDrawer()->room());
    FullPlayerCentre* centre = view->centre();
    const QRect seek = in(centre->seekBar()), deck = in(centre->deck());
    EXPECT_GE(deck.top(), seek.bottom()) << deck.top() << " " << seek.bottom();
    EXPECT_LE(deck.bottom(), in(centre).bottom());
    test::saveScreenshot(*view, "full-player-laptop-drawer");
}

// At the size the window opens with on a laptop, in both languages, with the
// longest verdict (through the sound server: three lines in Spanish) and more
// entries up next than fit: the window needs no scroll bar, and the up-next
// list fills the card's room with whole rows, none cut, and scrolls by rows.
TEST_F(PlayerFullViewTest, AtItsOpeningSizeTheColumnFitsAndTheListFillsItsRoom) {
    if (!test::onADisplay(true)) return;
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        // One language in each appearance.
        appearance(std::string(language) == "es");
        openPlayingThroughTheServer(12);
        // As it opens on this screen of 768 lines, and under a usual title bar on a laptop's.
        for (const int height : {view->height(), 768 - 32 - 4}) {
            show({view->width(), height});
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == height; })) << view->height();
            ASSERT_EQ(view->column()->verdict(), Verdict::processed);
            for (QWidget* column : {static_cast<QWidget*>(view->sidebar()), static_cast<QWidget*>(view->column())}) {
                auto* area = qobject_cast<QScrollArea*>(column->parentWidget()->parentWidget());
                ASSERT_NE(area, nullptr);
                EXPECT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->maximum() == 0; }, 1000))
                    << language << " " << height << ": " << column->metaObject()->className() << " scrolls by "
                    << area->verticalScrollBar()->maximum();
            }
            UpNextCard* next = view->column()->upNext();
            QScrollArea* list = next->list();
            // Below the list, the card's own margin and less room than a row.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                const int below = next->height() - list->geometry().bottom() - 1 - next->layout()->contentsMargins().bottom();
                return below >= 0 && below < next->row(0)->height() + 8;
            }, 1000)) << language << " " << height << ": " << next->height() - list->geometry().bottom() - 1
                      << " px below the list";
            const QRect viewport = list->viewport()->rect();
            for (int page = 0; page < 2; ++page) {
                int whole = 0;
                for (size_t i = 0; i < next->rowCount(); ++i) {
                    const QRect row(next->row(i)->mapTo(list->viewport(), QPoint()), next->row(i)->size());
                    if (viewport.contains(row)) {
                        ++whole;
                    } else {
                        EXPECT_FALSE(viewport.intersects(row)) << language << " row " << i << " page " << page << " cut";
                    }
                }
                EXPECT_GE(whole, 1) << language;
                // A turn of the wheel moves by whole rows.
                list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            }
            list->verticalScrollBar()->setValue(0);
            test::saveScreenshot(*view, QStringLiteral("full-player-opening-size-%1-%2").arg(QString::fromLatin1(language)).arg(height));
        }
    }
    appearance(true);
}

// Two entries up next, at the size the window opens with on a laptop, in both
// languages (the Spanish verdict takes three lines): each row in view shows
// whole, never cut through its lines, and the list shows a scroll bar only
// while a row is out of view.
TEST_F(PlayerFullViewTest, TwoEntriesUpNextShowWholeRowsAndScrollOnlyToAHiddenOne) {
    if (!test::onADisplay(true)) return;
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        openPlayingThroughTheServer(3);
        for (const int height : {view->height(), 768 - 32 - 4}) {
            show({view->width(), height});
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == height; })) << view->height();
            UpNextCard* next = view->column()->upNext();
            ASSERT_EQ(next->rowCount(), 2u);
            QScrollArea* list = next->list();
            QCoreApplication::processEvents();
            const QRect viewport = list->viewport()->rect();
            size_t whole = 0;
            for (size_t i = 0; i < next->rowCount(); ++i) {
                const QRect row(next->row(i)->mapTo(list->viewport(), QPoint()), next->row(i)->size());
                if (viewport.contains(row)) ++whole;
                else EXPECT_FALSE(viewport.intersects(row)) << language << " " << height << ": row " << i << " at "
                                                             << row.top() << "-" << row.bottom() << " cut by a list "
                                                             << viewport.height() << " high";
            }
            EXPECT_GE(whole, 1u) << language << " " << height;
            EXPECT_EQ(list->verticalScrollBar()->isVisible(), whole < next->rowCount()) << language << " " << height;
            test::saveScreenshot(*view, QStringLiteral("full-player-up-next-two-%1-%2").arg(QString::fromLatin1(language)).arg(height));
        }
    }
}

// The window open before the music starts, at the size it opens with on a
// laptop, in both languages, two entries up next: as it plays (the verdict's
// note on two lines in English, three in Spanish), pauses and plays again, the
// column shows whole without scrolling, every card as tall as its text needs
// (the note's last line not cut), and the list shows every row its card has
// room for once the column is compact: both in English, where one row and a
// scroll bar stood over 58 px of room, and no room for a row left below it.
TEST_F(PlayerFullViewTest, UpNextShowsEveryRowItsCardHasRoomForAsPlayingStarts) {
    if (!test::onADisplay(true)) return;
    for (const char* language : {"en", "es"}) {
        test::ScopedLanguage scoped(language);
        makeView();
        std::vector<Track> queue;
        for (size_t i = 0; i < 3; ++i) queue.push_back(library->tracks().at(i));
        player->play(queue, 0);
        WindowFit::open(view.get(), {1500, 940});
        show(view->size());
        UpNextCard* next = view->column()->upNext();
        QScrollArea* list = next->list();
        auto* area = qobject_cast<QScrollArea*>(view->column()->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        for (const char* step : {"playing", "paused", "playing again"}) {
            CoreStatus s = status(0, 30, std::string(step) == "paused");
            s.output.pcm = "default";
            h().tick(s);
            const std::string tag = std::string(language) + " " + step;
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->column()->verdict() == Verdict::processed; })) << tag;
            ASSERT_EQ(next->rowCount(), 2u) << tag;
            // The room below the list, inside the card's margin.
            const auto below = [&] {
                return next->height() - list->geometry().bottom() - 1 - next->layout()->contentsMargins().bottom();
            };
            const auto shown = [&] { return wholeRows(*next); };
            // A card given less than its text needs.
            const auto squeezed = [&]() -> QWidget* {
                for (QWidget* w : view->column()->findChildren<QWidget*>())
                    if (w->isVisible() && w->hasHeightForWidth() && w->height() < w->heightForWidth(w->width()))
                        return w;
                return nullptr;
            };
            const size_t wanted = std::string(language) == "en" ? 2 : 1;
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown() >= wanted && (shown() == 2 || below() < next->row(0)->height() + 8); }, 1000))
                << tag << ": " << shown() << " rows shown over " << below() << " px left below the list";
            EXPECT_EQ(list->verticalScrollBar()->isVisible(), shown() < 2) << tag;
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << tag;
            if (QWidget* cut = squeezed())
                ADD_FAILURE() << tag << ": a card " << cut->height() << " px high needs " << cut->heightForWidth(cut->width());
            test::saveScreenshot(*view, QStringLiteral("full-player-up-next-starts-%1-%2")
                                            .arg(QString::fromLatin1(language), QString::fromLatin1(step).replace(' ', '-')));
        }
    }
}

// On a laptop's screen (1366 × 768) under a window manager, as the window
// opens there and under a usual title bar, two entries up next and the
// longest verdict (through the sound server: three lines in Spanish), in
// either language and appearance, playing and paused: where the column has a
// row's room beyond what it needs with one row, the list shows both rows and
// no scroll bar; where it has not, it shows one row, and the column leaves no
// more than half a row empty below the card (the column shares what a row
// cannot use among its gaps), where most of a row lay empty under one row in
// Spanish.
TEST_F(PlayerFullViewTest, UpNextShowsTwoRowsWhereTheyFitElseNoRoomForARowBelowOne) {
    if (!test::onADisplay(true)) return;
    for (const char* language : {"es", "en"}) {
        for (const bool dark : {true, false}) {
            test::ScopedLanguage scoped(language);
            appearance(dark);
            openPlayingThroughTheServer(3);
            SignalPathColumn* column = view->column();
            UpNextCard* next = column->upNext();
            QScrollArea* list = next->list();
            auto* area = qobject_cast<QScrollArea*>(column->parentWidget()->parentWidget());
            ASSERT_NE(area, nullptr);
            for (const int height : {view->height(), 768 - 32 - 4}) {
                show({view->width(), height});
                ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == height; })) << view->height();
                for (const bool paused : {false, true}) {
                    CoreStatus s = status(0, 30, paused);
                    s.output.pcm = "default";
                    h().tick(s);
                    const std::string tag = std::string(language) + (dark ? " dark " : " light ") +
                                            std::to_string(height) + (paused ? " paused" : " playing");
                    ASSERT_TRUE(QTest::qWaitFor([&] { return column->verdict() == Verdict::processed; })) << tag;
                    ASSERT_EQ(next->rowCount(), 2u) << tag;
                    const int pitch = next->row(1)->y() - next->row(0)->y();
                    const auto shown = [&] { return wholeRows(*next); };
                    // The column's room beyond what it needs with one row up next (the room it shares among its
                    // gaps is part of it).
                    const auto spare = [&] {
                        return column->height() - column->layout()->totalMinimumHeightForWidth(column->width()) +
                               column->sharedRoom();
                    };
                    // The room below the card's panel (its last row in view and its padding) beyond the room
                    // above the column's first card.
                    const auto empty = [&] {
                        const int panel =
                            next->y() + list->geometry().bottom() + 1 + next->layout()->contentsMargins().bottom();
                        return column->height() - panel - column->layout()->itemAt(0)->geometry().top();
                    };
                    const auto laidOut = [&] {
                        const bool bar = list->verticalScrollBar()->isVisible();
                        return spare() >= pitch ? shown() == 2u && !bar : shown() == 1u && bar && empty() < pitch / 2;
                    };
                    EXPECT_TRUE(QTest::qWaitFor(laidOut, 1000))
                        << tag << ": " << shown() << " rows shown, scroll bar "
                        << list->verticalScrollBar()->isVisible() << ", " << spare() << " px spare in the column, "
                        << empty() << " px empty below the card";
                    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << tag;
                    test::saveScreenshot(*view, QStringLiteral("full-player-up-next-fit-%1-%2-%3-%4")
                                                    .arg(QString::fromLatin1(language), dark ? "dark" : "light")
                                                    .arg(height)
                                                    .arg(paused ? "paused" : "playing"));
                }
            }
        }
    }
    appearance(true);
}

// At the size the window opens with on a laptop, a title of two or three
// common words shows whole (its font stepped down if need be), in both
// languages; a longer one ends with "…": a word is never cut in the middle
// without the mark, nor drawn past the label's edge.
TEST_F(PlayerFullViewTest, TitlesShowWholeOrWithAnEllipsisAtTheLaptopsSize) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage shown_(language);
        makeView();
        show({1240, 743});
        const Track base = albumTitled("Mar de fondo").tracks().front();
        for (const char* name : {"Streetlights", "Last Train Home", "Polar Night", "Corazón de León",
                                 "Allegro ma non troppo from the Sonata in E minor for violin and cello"}) {
            Track track = base;
            track.title = name;
            player->play({track}, 0);
            h().tick(status(0, 30));
            QCoreApplication::processEvents();
            QLabel* title = view->centre()->titleLabel();
            const QString shown = title->text();
            const QStringList lines = shown.split(QLatin1Char('\n'));
            EXPECT_LE(lines.size(), 2) << name;
            if (QString::fromUtf8(name).count(' ') < 3) {
                EXPECT_EQ(QString(shown).replace('\n', ' '), QString::fromUtf8(name)) << language << " " << name;
            }
            EXPECT_GE(title->font().pixelSize(), 24) << name;
            for (const QString& line : lines)
                EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->width()) << name << ": " << line.toStdString();
            const QString whole = QString::fromUtf8(name);
            if (QString(shown).remove(QRegularExpression("\\s")) != QString(whole).remove(QRegularExpression("\\s"))) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || lines.front().endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_EQ(title->toolTip(), whole);
            }
            // Lines break between words: each line's words are words of the title (the last may be cut with "…").
            const QStringList words = whole.split(' ');
            for (const QString& line : lines)
                for (const QString& word : line.split(' '))
                    EXPECT_TRUE(words.contains(word) || word.endsWith(QChar(0x2026))) << name << ": " << word.toStdString();
            // The title's row keeps its controls whole beside it.
            const QRect titleBox(title->mapTo(view.get(), QPoint()), title->size());
            for (QWidget* w : {static_cast<QWidget*>(view->centre()->favoriteButton()),
                               static_cast<QWidget*>(view->centre()->moreMenu())}) {
                EXPECT_FALSE(QRect(w->mapTo(view.get(), QPoint()), w->size()).intersects(titleBox)) << name;
                EXPECT_TRUE(w->isVisibleTo(view.get()));
            }
            if (QString::fromUtf8(name) == QStringLiteral("Corazón de León"))
                for (bool dark : {true, false}) {
                    Theme::setDark(dark);
                    QApplication::setPalette(Theme::palette(dark));
                    QCoreApplication::processEvents();
                    test::saveScreenshot(*view, QStringLiteral("full-player-laptop-title-%1-%2")
                                                    .arg(QString::fromLatin1(language), QString::fromLatin1(dark ? "dark" : "light")));
                }
            Theme::setDark(true);
            QApplication::setPalette(Theme::palette(true));
        }
    }
}

TEST_F(PlayerFullViewTest, CentreWithAndWithoutATrack) {
    FullPlayerCentre* centre = view->centre();
    EXPECT_EQ(centre->titleText(), "Nada en reproducción");
    EXPECT_FALSE(centre->detailsShown());
    EXPECT_TRUE(centre->qualityTag().isEmpty());
    EXPECT_FALSE(centre->favoriteButton()->isEnabled());
    EXPECT_FALSE(centre->moreMenu()->action(PlayerMoreMenu::Entry::reveal)->isEnabled());

    playAlbum("Mar de fondo");
    EXPECT_EQ(centre->titleText(), "Ola");
    EXPECT_EQ(centre->artistText(), "Ana");
    EXPECT_EQ(centre->albumText(), "Mar de fondo");
    EXPECT_EQ(centre->metaText(), "1999  \u2022  2 pistas");
    EXPECT_EQ(centre->qualityTag(), (QStringList{"HI-FI", "16/44.1"}));
    EXPECT_TRUE(centre->moreMenu()->action(PlayerMoreMenu::Entry::reveal)->isEnabled());

    // The heart fills at once and its help text changes.
    EXPECT_FALSE(centre->showsFavorite());
    EXPECT_EQ(centre->favoriteButton()->toolTip(), "Añadir a favoritas");
    centre->favoriteButton()->click();
    EXPECT_TRUE(player->stats().isFavorite(player->currentTrack()->path));
    EXPECT_TRUE(centre->showsFavorite());
    EXPECT_EQ(centre->favoriteButton()->toolTip(), "Quitar de favoritas");
}

// What the player tells the listener shows under the track for as long as
// it is told, the main window open or not: a wait while the output is waited
// for, then, once a play fails, its error beside the entry that failed (the
// status stays on it). Before, the full player showed neither.
TEST_F(PlayerFullViewTest, TheCentreShowsWhatThePlayerTellsTheListener) {
    for (const char* language : {"en", "es"}) {
        test::ScopedLanguage shown(language);
        makeView();
        show();
        FullPlayerCentre* centre = view->centre();
        playAlbum("Mar de fondo");
        EXPECT_EQ(centre->conditionText(), "");
        CoreStatus waits = status(0, 31);
        waits.error = Loc::translate("La salida «%@» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.",
                                     {"Topping D90"});
        waits.errorSerial = h().engine->next.errorSerial + 1;
        waits.awaitingDevice = true;
        h().tick(waits);
        QApplication::processEvents();
        EXPECT_EQ(centre->conditionText().toStdString(), *waits.error);
        test::saveScreenshot(*view, QStringLiteral("full-player-waits-%1").arg(QString::fromLatin1(language)));

        CoreStatus failed;
        failed.index = 1;
        failed.trackID = player->queue().at(1).id;
        failed.error = player->queue().at(1).displayTitle() + ": " + Loc::translate("Opus no está soportado en esta versión.");
        failed.errorSerial = waits.errorSerial + 1;
        h().tick(failed);
        QApplication::processEvents();
        EXPECT_EQ(centre->titleText().toStdString(), player->queue().at(1).displayTitle());
        EXPECT_EQ(centre->conditionText().toStdString(), *failed.error);
        test::saveScreenshot(*view, QStringLiteral("full-player-failed-%1").arg(QString::fromLatin1(language)));
    }
}

TEST_F(PlayerFullViewTest, TransportBar) {
    show();
    FullPlayerBottomBar* bar = view->bottomBar();
    EXPECT_EQ(bar->codecText(), "\u2014");
    EXPECT_EQ(bar->formatText(), "");
    player->play(albumTitled("Mar de fondo").tracks().toVector(), 0);
    h().tick(test::PlayerHarness::playing(0, 0));  // no source yet: the track's codec
    EXPECT_EQ(bar->codecText(), "FLAC");
    const QRect centred = bar->transportRow()->geometry();
    EXPECT_NEAR(centred.x() + centred.width() / 2.0, bar->width() / 2.0, 1.0);
    h().tick(status(0, 3));
    EXPECT_EQ(bar->transportRow()->geometry(), centred);  // whatever the side row shows

    const std::pair<RepeatMode, QString> repeats[] = {
        {RepeatMode::all, "Repetir: toda la cola"}, {RepeatMode::one, "Repetir: esta canción"},
        {RepeatMode::off, "Repetir: no"}};
    for (const auto& [mode, help] : repeats) {
        QTest::mouseClick(bar->control(B::repeat), Qt::LeftButton);
        EXPECT_EQ(player->repeatMode(), mode);
        EXPECT_EQ(bar->control(B::repeat)->toolTip(), help);
        EXPECT_EQ(bar->isActive(B::repeat), mode != RepeatMode::off);
    }
    QTest::mouseClick(bar->control(B::shuffle), Qt::LeftButton);
    EXPECT_TRUE(player->shuffle());
    EXPECT_TRUE(bar->isActive(B::shuffle));
    EXPECT_FALSE(bar->isActive(B::next));
    player->setVolumeMode(VolumeMode::fixed);
    EXPECT_FALSE(bar->volume()->isEnabled());
}

TEST_F(PlayerFullViewTest, ColumnFollowsThePath) {
    SignalPathColumn* column = view->column();
    EXPECT_EQ(column->steps().source, "\u2014");
    EXPECT_EQ(column->verdict(), Verdict::idle);
    playAlbum("Mar de fondo");
    EXPECT_EQ(column->steps().source, "FLAC 16 bit / 44.1 kHz");
    EXPECT_EQ(column->steps().output, "ALSA");
    EXPECT_EQ(column->upNext()->rowCount(), 1u);
    QTest::mouseClick(column->outputCard(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});
    QTest::mouseClick(view->sidebar()->settingsRow(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
}

// The column's texts come from the path, not the position: ticks that only
// move the position and the fill work nothing out again; a tick that
// changes the output does.
TEST_F(PlayerFullViewTest, ColumnWorksItsTextsOutOnlyWhenThePathChanged) {
    playAlbum("Mar de fondo", 0);
    SignalPathColumn* column = view->column();
    const int rebuilds = column->rebuilds();
    for (int i = 1; i <= 20; ++i) {
        CoreStatus s = status(0, i * Player::kTickSeconds);
        s.bufferFill = 0.5 + 0.02 * i;
        h().tick(s);
    }
    EXPECT_EQ(column->rebuilds(), rebuilds);
    CoreStatus s = status(0, 2);
    s.output.exclusive = true;
    h().tick(s);
    const int changed = column->rebuilds();
    EXPECT_GT(changed, rebuilds);
    EXPECT_NE(column->steps().output, "ALSA");
    h().tick(s);
    EXPECT_EQ(column->rebuilds(), changed);
}

// The bar's codec and format and the centre's tag follow the source and the
// track heard: ticks that move only the position work nothing out again; a
// new source or track does.
TEST_F(PlayerFullViewTest, TextsOfTheTrackAreWorkedOutOnlyWhenTheSourceOrTrackChanged) {
    playAlbum("Mar de fondo", 0);
    FullPlayerBottomBar* bar = view->bottomBar();
    FullPlayerCentre* centre = view->centre();
    h().tick(status(0, Player::kTickSeconds));
    const int works = bar->textWorks(), tags = centre->tagWorks();
    // Short of the second at which the play counts (a refresh of its own).
    for (int i = 2; i < 16; ++i) h().tick(status(0, i * Player::kTickSeconds));
    EXPECT_EQ(bar->textWorks(), works);
    EXPECT_EQ(centre->tagWorks(), tags);
    const QString format = bar->formatText();
    const QStringList tag = centre->qualityTag();
    CoreStatus s = status(0, 2);
    s.source->sampleRate = 96000;
    s.source->bitDepth = 24;
    h().tick(s);
    EXPECT_GT(bar->textWorks(), works);
    EXPECT_GT(centre->tagWorks(), tags);
    EXPECT_NE(bar->formatText(), format);
    EXPECT_NE(centre->qualityTag(), tag);
    const int changedWorks = bar->textWorks(), changedTags = centre->tagWorks();
    h().tick(s);
    EXPECT_EQ(bar->textWorks(), changedWorks);
    EXPECT_EQ(centre->tagWorks(), changedTags);
    h().tick(status(1, 0));
    EXPECT_GT(bar->textWorks(), changedWorks);
    EXPECT_GT(centre->tagWorks(), changedTags);
    EXPECT_EQ(bar->codecText(), "FLAC");
    EXPECT_EQ(centre->titleText(), QString::fromStdString(player->queue().at(1).displayTitle()));
}

// A new queue heard from the same entry in the same format still shows its
// own track: the source and the index alone do not say the track changed.
TEST_F(PlayerFullViewTest, ANewQueueAtTheSameEntryInTheSameFormatShowsItsTrack) {
    playAlbum("Mar de fondo", 0);
    FullPlayerCentre* centre = view->centre();
    const CoreStatus before = status(0, 5);
    h().tick(before);
    ASSERT_EQ(centre->titleText(), "Ola");
    player->play(albumTitled("Luz norte").tracks().toVector(), 0);
    const CoreStatus after = status(0, 0);
    ASSERT_EQ(after.source, before.source);
    for (const CoreStatus& s : {before, after}) {  // the engine's last word on the old queue, then the new
        h().tick(s);
        EXPECT_EQ(centre->titleText(), "Faro");
        EXPECT_EQ(centre->artistText(), "Bruno");
        EXPECT_EQ(centre->albumText(), "Luz norte");
    }
}

TEST_F(PlayerFullViewTest, TicksRepaintOnlyTheLiveWidgets) {
    playAlbum("Mar de fondo", 0);
    show();
    test::settlePaints();
    test::PaintLog log;
    qApp->installEventFilter(&log);
    for (int i = 1; i <= 40; ++i) {
        h().clock.advance(Player::kTickSeconds);
        h().tick(status(0, i * Player::kTickSeconds));
        player->live().setPeaksDB({float(-6 - i % 9), -20});
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&log);
    const std::vector<QWidget*> live = view->liveWidgets();
    int livePaints = 0;
    for (const auto& [widget, count] : log.paints) {
        if (std::find(live.begin(), live.end(), widget) != live.end()) livePaints += count;
        else ADD_FAILURE() << "a widget that is not live painted: " << widget->metaObject()->className();
    }
    EXPECT_GT(livePaints, 40);
    EXPECT_EQ(view->centre()->seekBar()->leftText(), "0:02");
}

TEST_F(PlayerFullViewTest, Screenshots) {
    for (const bool dark : {true, false}) {
        appearance(dark);
        const QString look = dark ? "dark" : "light";
        show({1240, 800});
        test::settlePaints();
        test::saveScreenshot(*view, "full-player-idle-1240-" + look);
    }
    playAlbum("Mar de fondo", 83);
    player->live().setPeaksDB({-9.5f, -14});
    for (const bool dark : {true, false}) {
        appearance(dark);
        const QString look = dark ? "dark" : "light";
        show({1500, 940});
        test::settlePaints();
        test::saveScreenshot(*view, "full-player-playing-" + look);
    }
    appearance(true);
    view->choose("albums");
    test::settlePaints();
    test::saveScreenshot(*view, "full-player-albums");
    view->browser()->push(albumTitled("Mar de fondo"));
    test::settlePaints();
    test::saveScreenshot(*view, "full-player-album-page");
    view->toggleDrawer(DrawerTab::lyrics);
    // Up once its slide has ended: the slot is shown at its full height.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QWidget* slot = view->infoDrawer() ? view->infoDrawer()->parentWidget() : nullptr;
        return slot && slot->isVisible() && slot->maximumHeight() == QWIDGETSIZE_MAX && slot->height() > 0;
    }, 5000));
    test::settlePaints();
    test::saveScreenshot(*view, "full-player-drawer");
}

}  // namespace
}  // namespace quavel
