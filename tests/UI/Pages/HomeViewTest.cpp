// The home page over the real library, player statistics and listening log:
// what each card shows, how the page follows plays recorded while it is open,
// the navigation it asks for, its empty states, and the tables behind its
// charts and greeting. Screenshots for review.

#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "Library/ArtistPortraits.h"
#include "Library/HomeFeed.h"
#include "PagesHarness.h"
#include "Platform/Http.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/ArtistPhoto.h"
#include "UI/Pages/HomeAlbumCard.h"
#include "UI/Pages/HomeBreakdown.h"
#include "UI/Pages/HomeCharts.h"
#include "UI/Pages/HomeGenres.h"
#include "UI/Pages/HomeHeader.h"
#include "UI/Pages/HomeListeningTime.h"
#include "UI/Pages/HomeRecentActivity.h"
#include "UI/Pages/HomeRecentArtists.h"
#include "UI/Pages/HomeStatCards.h"
#include "UI/Pages/HomeView.h"
#include "UI/Pages/ListenLaterCard.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/SideRow.h"
#include "Library/HomeDigest.h"
#include "UI/Pages/LibraryPages.h"
#include "MainContentModels.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/MainWindow.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"
#include "support/Wheel.h"

namespace quavel {
namespace {

using Period = ListeningBreakdown::Period;

struct HomeViewTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    AppNav nav;
    // No portrait service here: every artist falls back to a cover.
    ArtistPortraits portraits{[](const std::string&, ArtistPortraits::Answer answer) { answer(std::nullopt); },
                              Http::shared()};

    void SetUp() override {
        PagesHarness::SetUp();
        test::makeFlac(music + "/Cielo/Alto/01.flac",
                 {"TITLE=Nube", "ARTIST=Cielo", "ALBUM=Alto", "DATE=2020", "GENRE=Jazz/Fusion"}, 1);
        test::makeFlac(music + "/Duna/Arena/01.flac",
                 {"TITLE=Viento", "ARTIST=Duna", "ALBUM=Arena", "DATE=2021", "GENRE=Rock; Pop"}, 1);
        test::makeFlac(music + "/Duna/Arena/02.flac",
                 {"TITLE=Sal", "ARTIST=Duna", "ALBUM=Arena", "DATE=2021", "GENRE=Rock"}, 1);
        library->rescan();
        ASSERT_TRUE(idle());
        ASSERT_EQ(library->albums().size(), 5u);
        WebCard::setAnimated(false);
    }

    PageContext homeContext() {
        PageContext c = context();
        c.nav = &nav;
        return c;
    }
    std::unique_ptr<HomeView> page() {
        HomeView::Sources s;
        s.stats = playerHarness.stats.get();
        s.log = playerHarness.log.get();
        s.portraits = &portraits;
        s.clock = &playerHarness.clock;
        s.fullName = "  Lucía Pérez Gil";
        auto view = std::make_unique<HomeView>(homeContext(), s);
        view->resize(1400, 900);
        return view;
    }
    // Waits until the page has applied a digest newer than `seen` and nothing more is being worked out.
    static bool settled(HomeView& view, int seen) {
        return LibraryHarness::settle([&] { return view.applied() > seen && !view.feed().working(); });
    }
    // Every part shown lies within the page's view, across (the shelves that
    // scroll sideways are cut by design, their contents are not checked).
    static void expectWithinView(HomeView& view, const std::string& tag) {
        QWidget* viewport = view.scroll()->viewport();
        std::vector<QWidget*> parts{view.column()};
        while (!parts.empty()) {
            QWidget* w = parts.back();
            parts.pop_back();
            if (!w->isVisibleTo(&view)) continue;
            const QRect r(w->mapTo(viewport, QPoint()), w->size());
            EXPECT_GE(r.left(), 0) << tag << " " << w->metaObject()->className();
            EXPECT_LE(r.right(), viewport->width()) << tag << " " << w->metaObject()->className();
            if (qobject_cast<QScrollArea*>(w)) continue;
            for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) parts.push_back(child);
        }
    }
    std::string pathOf(const std::string& title) const {
        for (const Track& t : library->tracks())
            if (t.title == title) return t.path;
        throw std::runtime_error("no track " + title);
    }
    double now() const { return playerHarness.clock.now(); }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    // The row's album cards, in order.
    static std::vector<HomeAlbumCard*> cards(QScrollArea& row) {
        std::vector<HomeAlbumCard*> out;
        for (QWidget* w : row.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* card = qobject_cast<HomeAlbumCard*>(w); card && card->isVisibleTo(&row)) out.push_back(card);
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        return out;
    }
    // Where a card's face (the card without its shadow's margins) spans the row's view, across.
    static std::pair<int, int> face(QScrollArea& row, QWidget* card) {
        const int left = card->mapTo(row.viewport(), QPoint()).x() + HomeAlbumCard::kShadowMargin;
        return {left, left + card->width() - 2 * HomeAlbumCard::kShadowMargin};
    }
    // The album cards the row shows with their faces whole, in order.
    static std::vector<HomeAlbumCard*> wholeCards(QScrollArea& row) {
        std::vector<HomeAlbumCard*> out;
        for (HomeAlbumCard* card : cards(row))
            if (const auto [left, right] = face(row, card); left >= 0 && right <= row.viewport()->width())
                out.push_back(card);
        return out;
    }
    // The cards' faces stand 26 px apart, their shadows overlapping.
    static void expectFacesApart(QScrollArea& row) {
        const auto all = cards(row);
        for (size_t i = 1; i < all.size(); ++i)
            EXPECT_EQ(face(row, all[i]).first - face(row, all[i - 1]).second, 26) << i;
    }
    // The row at rest uses its whole width. At its end the last card shows
    // whole at the right edge; elsewhere the leading card is whole and starts
    // the row, and the card after the whole ones shows cut at the right edge,
    // a sign that there is more.
    static void expectAtRest(QScrollArea& row) {
        const int width = row.viewport()->width();
        EXPECT_EQ(width, row.width());
        const auto all = cards(row);
        const auto whole = wholeCards(row);
        ASSERT_FALSE(whole.empty());
        const QScrollBar* bar = row.horizontalScrollBar();
        if (bar->value() == bar->maximum()) {
            EXPECT_EQ(whole.back(), all.back());
            EXPECT_EQ(all.back()->mapTo(row.viewport(), QPoint(all.back()->width(), 0)).x(), width);
            return;
        }
        EXPECT_EQ(whole.front()->mapTo(row.viewport(), QPoint()).x(), 0);
        const auto next = std::find(all.begin(), all.end(), whole.back()) + 1;
        ASSERT_NE(next, all.end());
        const auto [left, right] = face(row, *next);
        EXPECT_LT(left, width) << "no card shows cut at the right edge";
        EXPECT_GT(right, width);
    }
    // A mouse event at the screen point `at`, as the card a press began on receives it.
    static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, w->mapFromGlobal(QPointF(at)), QPointF(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
};

TEST_F(HomeViewTest, ShowsTheLibraryAndTheListeningAndFollowsNewPlays) {
    PlayStats& stats = *playerHarness.stats;
    ListeningLog& log = *playerHarness.log;
    stats.recordPlay(pathOf("Ola"));
    log.add({pathOf("Ola"), now() - 3600, 600});
    log.add({pathOf("Viento"), now() - 7200, 300});
    log.add({pathOf("Nube"), now() - 40 * 86400.0, 900});
    auto view = page();
    ASSERT_TRUE(settled(*view, 0));

    const int hour = QDateTime::fromSecsSinceEpoch(qint64(now())).time().hour();
    EXPECT_EQ(view->header()->salutationText(), QString::fromUtf8(HomeHeader::salutation(hour)) + ", ");
    EXPECT_EQ(view->header()->nameText(), "Lucía");
    EXPECT_EQ(view->header()->caption(), "INICIO · " + HomeHeader::dateText(QDateTime::fromSecsSinceEpoch(qint64(now())).date()).toUpper());
    EXPECT_EQ(view->statCards()->card(0)->valueText(), QString::number(library->artists().size()));
    EXPECT_EQ(view->statCards()->card(1)->valueText(), "5");
    EXPECT_EQ(view->statCards()->card(2)->valueText(), "7");
    EXPECT_EQ(view->statCards()->card(3)->valueText(), "0");

    HomeRecentActivity& recent = *view->recentActivity();
    EXPECT_EQ(recent.tab(), 1);
    EXPECT_EQ(recent.shown().size(), 5u);
    recent.setTab(0);
    ASSERT_EQ(recent.shown().size(), 1u);
    EXPECT_EQ(recent.shown()[0].first.title(), "Mar de fondo");
    EXPECT_EQ(recent.shown()[0].second, "Escuchado hoy");

    EXPECT_EQ(view->listeningTime()->weeks().total(), 900);  // the event of 40 days ago is too old
    EXPECT_FALSE(view->listeningTime()->showsNote());

    HomeBreakdown& breakdown = *view->breakdown();
    EXPECT_EQ(breakdown.period(), Period::week);
    EXPECT_TRUE(breakdown.showsPanels());
    EXPECT_EQ(breakdown.rows().size(), 4u);  // two artists, two albums
    EXPECT_EQ(view->recentArtists()->names(), std::vector<std::string>{"Ana"});
    ASSERT_EQ(view->genres()->shelves().size(), 2u);
    EXPECT_EQ(view->genres()->shelves()[0].name, "Jazz");  // one album each: library order
    EXPECT_EQ(view->genres()->shelves()[1].name, "Rock");

    view->show();
    QCoreApplication::processEvents();
    test::saveScreenshot(*view, "home-page");
    // The whole column in one picture.
    ASSERT_TRUE(LibraryHarness::settle([&] {
        return view->scroll()->widget()->height() >= view->column()->layout()->minimumSize().height();
    }));
    view->resize(1400, view->scroll()->widget()->height());
    QCoreApplication::processEvents();
    test::saveScreenshot(*view, "home-page-whole");
    view->resize(1400, 900);

    // A play recorded while the page is open: the page follows it, the played
    // row is rebuilt once, and the unchanged cards are left alone.
    const int builds = recent.rowBuilds();
    const int made = recent.cardsMade();
    const int seen = view->applied();
    playerHarness.clock.advance(60);
    stats.recordPlay(pathOf("Nube"));
    log.add({pathOf("Nube"), now() - 30, 30});
    ASSERT_TRUE(settled(*view, seen));
    EXPECT_LE(view->applied() - seen, 2);
    ASSERT_EQ(recent.shown().size(), 2u);
    EXPECT_EQ(recent.shown()[0].first.title(), "Alto");
    EXPECT_EQ(recent.rowBuilds(), builds + 1);
    EXPECT_EQ(recent.cardsMade(), made + 1);  // Mar de fondo's card moved along
    EXPECT_EQ(view->recentArtists()->names(), (std::vector<std::string>{"Cielo", "Ana"}));
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

TEST_F(HomeViewTest, CardsAskForTheirPagesAndSections) {
    PlayStats& stats = *playerHarness.stats;
    stats.recordPlay(pathOf("Ola"));
    playerHarness.log->add({pathOf("Ola"), now() - 60, 600});
    auto view = page();
    view->show();
    ASSERT_TRUE(settled(*view, 0));
    const auto request = [&] { return nav.request(); };

    const std::vector<SidebarItem> targets = {SidebarItem(SidebarItem::Kind::artists), SidebarItem(SidebarItem::Kind::albums),
                                              SidebarItem(SidebarItem::Kind::tracks), SidebarItem(SidebarItem::Kind::tracks)};
    for (int i = 0; i < 4; ++i) {
        nav.setRequest(std::nullopt);
        click(view->statCards()->card(i));
        EXPECT_EQ(request(), targets[size_t(i)]) << i;
    }
    EXPECT_EQ(view->statCards()->card(3)->toolTip(), "Abrir Minutos de música");  // seven seconds of music

    HomeRecentActivity& recent = *view->recentActivity();
    recent.more()->click();
    EXPECT_EQ(request(), SidebarItem::smart(SmartList::recent));
    click(recent.tabButton(0));
    EXPECT_EQ(recent.tab(), 0);
    recent.more()->click();
    EXPECT_EQ(request(), SidebarItem::smart(SmartList::played));
    view->recentArtists()->more()->click();
    EXPECT_EQ(request(), SidebarItem(SidebarItem::Kind::artists));

    ASSERT_EQ(view->recentArtists()->entries().size(), 1u);
    click(view->recentArtists()->entries()[0]);
    const auto& rows = view->breakdown()->rows();
    ASSERT_EQ(rows.size(), 2u);
    click(rows[0]);
    click(rows[1]);
    ASSERT_EQ(view->genres()->tiles().size(), 2u);
    click(view->genres()->tiles()[1]);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(std::get<ArtistRef>(opened[0]).name, "Ana");
    EXPECT_EQ(std::get<ArtistRef>(opened[1]).name, "Ana");
    EXPECT_EQ(std::get<Album>(opened[2]).title(), "Mar de fondo");
    EXPECT_EQ(std::get<GenreRef>(opened[3]).name, "Rock");

    // The genre's page: the albums counted on its tile, under its name.
    std::unique_ptr<QWidget> genrePage(LibraryPages::genre("Rock", homeContext(), nullptr));
    auto* grid = qobject_cast<AlbumGridView*>(genrePage.get());
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->model().albums().size(), 1u);
    EXPECT_EQ(grid->model().albums()[0].title(), "Arena");
    // The section page for home is this page.
    std::unique_ptr<QWidget> home(LibraryPages::make(SidebarItem(SidebarItem::Kind::home), homeContext(), "", nullptr));
    EXPECT_TRUE(qobject_cast<HomeView*>(home.get()));
}

TEST_F(HomeViewTest, OnANarrowPageTheCardsReflowAndNothingIsCutOff) {
    playerHarness.stats->recordPlay(pathOf("Ola"));
    playerHarness.log->add({pathOf("Ola"), now() - 60, 600});
    auto view = page();
    view->show();
    ASSERT_TRUE(settled(*view, 0));
    // The page beside the sidebar and the inspector in the main window at its
    // least width, a middle one, and a wide one: counters a row at each.
    const std::pair<int, int> widths[] = {{480, 1}, {760, 2}, {1200, 4}};
    for (const auto& [width, perRow] : widths) {
        view->resize(width, 800);
        QCoreApplication::processEvents();
        QWidget* viewport = view->scroll()->viewport();
        EXPECT_LE(view->column()->width(), viewport->width()) << width;
        int firstRow = 0;
        for (int i = 0; i < 4; ++i)
            firstRow += view->statCards()->card(i)->mapTo(viewport, QPoint()).y() ==
                                view->statCards()->card(0)->mapTo(viewport, QPoint()).y()
                            ? 1
                            : 0;
        EXPECT_EQ(firstRow, perRow) << width;
        expectWithinView(*view, std::to_string(width));
        // The recent albums show whole cards only, at least the first.
        EXPECT_GE(wholeCards(*view->recentActivity()->row()).size(), 1u) << width;
        test::saveScreenshot(*view->recentActivity(), QStringLiteral("home-recent-%1").arg(width));
        // The greeting, too long for the narrow page, puts the name on a line of its own.
        if (width == 480) { EXPECT_EQ(view->header()->greetingLines(view->header()->width()), 2); }
        test::saveScreenshot(*view, QStringLiteral("home-page-%1").arg(width));
    }
}

// The home page in the main window at the size it opens with on a laptop,
// over a library with a listening history (the greeting, the stat cards,
// recent albums) and more genres than a row holds: "Signal Path" clicked
// twice, the page is as wide as its view again and nothing on it reaches
// past the view, the window keeping its size, in both languages.
TEST_F(HomeViewTest, AfterTheInspectorIsHiddenAndShownThePageIsAsWideAsItsView) {
    if (!test::onADisplay(true)) return;
    const std::vector<std::string> genres{"Soul", "Folk", "Blues", "Funk", "Reggae", "Punk", "Techno", "Ambient"};
    for (const std::string& genre : genres)
        test::makeFlac(music + "/" + genre + "/Disco/01.flac",
                       {"TITLE=Uno " + genre, "ARTIST=" + genre, "ALBUM=Disco " + genre, "DATE=2019", "GENRE=" + genre},
                       1);
    library->rescan();
    ASSERT_TRUE(idle());
    // A week of listening across the library.
    int n = 0;
    for (const Track& t : library->tracks()) {
        playerHarness.stats->recordPlay(t.path);
        playerHarness.log->add({t.path, now() - 3600.0 * (++n), 240});
    }
    for (const char* language : {"es", "en"}) {
        for (const bool dark : {true, false}) {
            appearance(dark);
            test::ScopedLanguage scoped(language);
            test::DefaultMainWindow main(*this, nav);
            ContentView* content = main.content;
            MainWindow& window = main.window;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            auto* home = qobject_cast<HomeView*>(content->page());
            ASSERT_NE(home, nullptr);
            ASSERT_TRUE(settled(*home, 0));
            ASSERT_EQ(home->genres()->tiles().size(), Genres::kShelfSize);
            ASSERT_GE(home->recentActivity()->shown().size(), 5u);
            QWidget* page = home->scroll()->widget();
            QWidget* viewport = home->scroll()->viewport();
            const auto asWide = [&] { return page->width() == viewport->width(); };
            const std::string tag = std::string(language) + (dark ? " dark" : " light");
            ASSERT_TRUE(QTest::qWaitFor(asWide)) << tag << " " << page->width() << " " << viewport->width();
            const QSize size = window.size();
            const QString shot = QStringLiteral("home-inspector-%1-%2").arg(language, dark ? "dark" : "light");
            test::saveScreenshot(window, shot + "-before");
            QToolButton* button = nullptr;
            for (auto* b : content->toolBar()->findChildren<QToolButton*>())
                if (b->text() == PageLook::loc("Ruta de señal")) button = b;
            ASSERT_NE(button, nullptr);
            const int narrow = viewport->width();
            const std::vector<QWidget*> tiles = home->genres()->tiles();
            for (const bool shown : {false, true}) {
                QTest::mouseClick(button, Qt::LeftButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return content->inspector()->isVisible() == shown; })) << tag;
                // The view takes its new width: without the inspector, as a
                // user sees it before the next click, the page spread over it
                // and its genre tiles two a row; with it, as narrow as before.
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    if (shown) return viewport->width() == narrow;
                    return viewport->width() > narrow && asWide() && tiles[1]->y() == tiles[0]->y();
                })) << tag << " " << viewport->width() << " " << page->width();
            }
            EXPECT_TRUE(QTest::qWaitFor(asWide)) << tag << " page " << page->width() << " view " << viewport->width();
            // Not by a window made wider to hold a page that kept its width.
            EXPECT_EQ(window.size(), size) << tag << " " << window.width();
            expectWithinView(*home, tag);
            test::saveScreenshot(window, shot + "-after");
        }
    }
    appearance(true);
}

// Thirteen minutes of music are counted in minutes, and at a card's least
// width every label shows whole, on two lines where one is too short.
TEST(HomeStatCardsTest, MinutesBelowAnHourAndLabelsWhole) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        AppNav nav;
        HomeStatCards cards(nav);
        HomeDigest digest;
        digest.music = {13, true};
        cards.setDigest(digest);
        EXPECT_EQ(cards.card(3)->valueText(), "13");
        EXPECT_EQ(cards.card(3)->label(), PageLook::loc("Minutos de música"));
        cards.resize(4 * cards.card(0)->minimumWidth() + 3 * 18, cards.sizeHint().height());
        cards.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(cards.card(i)->shownLabel().contains(QChar(0x2026)))
                << language << " " << cards.card(i)->shownLabel().toStdString();
            EXPECT_EQ(cards.card(i)->shownLabel().simplified(), cards.card(i)->label().toUpper());
        }
        test::saveScreenshot(cards, QStringLiteral("home-counters-least-%1").arg(language));
        digest.music = {2, false};
        cards.setDigest(digest);
        EXPECT_EQ(cards.card(3)->label(), PageLook::loc("Horas de música"));
        EXPECT_EQ(cards.card(3)->toolTip(), PageLook::loc("Abrir %@", {PageLook::loc("Horas de música").toStdString()}));
    }
}

TEST_F(HomeViewTest, EmptyStatesAndThePeriodPicker) {
    // Nothing heard: every card shows its empty state, and the breakdown opens on all time.
    auto view = page();
    ASSERT_TRUE(settled(*view, 0));
    EXPECT_EQ(view->breakdown()->period(), Period::all);
    EXPECT_EQ(view->breakdown()->emptyText(), "Todavía no has escuchado nada con Quavel.");
    EXPECT_TRUE(view->recentArtists()->showsEmptyText());
    EXPECT_TRUE(view->listeningTime()->showsNote());
    EXPECT_EQ(view->listeningTime()->totalText(), "0m");
    view->recentActivity()->setTab(0);
    EXPECT_TRUE(view->recentActivity()->showsEmptyText());
    for (bool dark : {true, false}) {
        // The page keeps its dark look whatever the appearance.
        appearance(dark);
        view->show();
        QCoreApplication::processEvents();
        test::saveScreenshot(*view, dark ? "home-page-empty" : "home-page-empty-light-appearance");
        EXPECT_EQ(view->grab().toImage().pixelColor(5, 5), HomeStyle::bg());
    }
    appearance(true);

    // Listening of long ago only: the last week is empty, all time is not.
    playerHarness.log->add({pathOf("Ola"), now() - 40 * 86400.0, 300});
    auto later = page();
    ASSERT_TRUE(settled(*later, 0));
    EXPECT_EQ(later->breakdown()->period(), Period::all);
    EXPECT_TRUE(later->breakdown()->showsPanels());
    QComboBox& picker = *later->breakdown()->picker();
    const int seen = later->applied();
    picker.setCurrentIndex(0);
    emit picker.activated(0);
    ASSERT_TRUE(settled(*later, seen));
    EXPECT_EQ(later->breakdown()->period(), Period::week);
    EXPECT_EQ(later->breakdown()->emptyText(), "No hay escuchas en este periodo. Prueba con «Siempre».");
    picker.setCurrentIndex(2);
    emit picker.activated(2);
    ASSERT_TRUE(settled(*later, later->applied()));
    EXPECT_TRUE(later->breakdown()->showsPanels());
}

TEST_F(HomeViewTest, NewListeningUpdatesTheBreakdownInPlace) {
    playerHarness.log->add({pathOf("Ola"), now() - 60, 600});
    playerHarness.log->add({pathOf("Viento"), now() - 60, 100});
    auto view = page();
    ASSERT_TRUE(settled(*view, 0));
    const int builds = view->breakdown()->panelBuilds();
    playerHarness.log->add({pathOf("Viento"), now() - 30, 50});
    ASSERT_TRUE(settled(*view, view->applied()));
    EXPECT_EQ(view->breakdown()->panelBuilds(), builds);  // same rows, new values
    playerHarness.log->add({pathOf("Viento"), now() - 20, 600});
    ASSERT_TRUE(settled(*view, view->applied()));
    EXPECT_EQ(view->breakdown()->panelBuilds(), builds + 1);  // Duna now leads: the order changed
}

TEST(HomeCharts, SlicesBarsDotsAndTexts) {
    test::ScopedLanguage spanish{"es"};
    using E = ListeningBreakdown::Entry;
    const std::vector<E> five = {{"a", 50}, {"b", 20}, {"c", 10}, {"d", 10}, {"e", 10}};
    EXPECT_EQ(GenreDonut::slices(five).size(), 5u);
    auto six = five;
    six.push_back({"f", 3});
    six.push_back({"g", 2});
    const auto slices = GenreDonut::slices(six);
    ASSERT_EQ(slices.size(), 6u);
    EXPECT_EQ(slices.back().name, "Otros");
    EXPECT_EQ(slices.back().value, 5);
    EXPECT_EQ(slices[4].color, HomeStyle::palette()[4]);
    six[5].seconds = six[6].seconds = 0;
    EXPECT_EQ(GenreDonut::slices(six).size(), 5u);  // the rest adds up to nothing
    EXPECT_EQ(GenreDonut::total({}), 1);
    EXPECT_EQ(GenreDonut::percent(1, 8), 13);  // 12.5 rounds away from zero
    EXPECT_EQ(GenreDonut::percent(1, 3), 33);

    EXPECT_EQ(BarRow::fillWidth(200, 50, 100), 100);
    EXPECT_EQ(BarRow::fillWidth(200, 100, 100), 200);
    EXPECT_EQ(BarRow::fillWidth(200, 0.5, 0), 100);  // a maximum below 1 counts as 1
    EXPECT_EQ(BarRow::fillWidth(200, -3, 10), 0);

    EXPECT_EQ(HomeListeningTime::barWidth(500, 0, 1), 16);
    EXPECT_DOUBLE_EQ(HomeListeningTime::barWidth(500, 3600, 3600), 310);
    EXPECT_EQ(HomeListeningTime::dotSize(0, 1), 5);
    EXPECT_EQ(HomeListeningTime::dotSize(3600, 3600), 32);
    EXPECT_EQ(HomeListeningTime::dotSize(900, 3600), 19);

    EXPECT_EQ(HomeGenres::countText(1), "1 DISCO");
    EXPECT_EQ(HomeGenres::countText(12), "12 DISCOS");
    {
        test::ScopedLanguage english{"en"};
        EXPECT_EQ(HomeGenres::countText(1), "1 RECORD");
        EXPECT_EQ(HomeGenres::countText(12), "12 RECORDS");
    }

    const std::vector<std::pair<int, const char*>> hours = {{0, "Buenas noches"},  {5, "Buenas noches"},
                                                            {6, "Buenos días"},    {13, "Buenos días"},
                                                            {14, "Buenas tardes"}, {20, "Buenas tardes"},
                                                            {21, "Buenas noches"}, {23, "Buenas noches"}};
    for (const auto& [hour, text] : hours) EXPECT_STREQ(HomeHeader::salutation(hour), text) << hour;
    EXPECT_EQ(HomeHeader::firstName("Lucía Pérez Gil"), "Lucía");
    EXPECT_EQ(HomeHeader::firstName("   Ana  María"), "Ana");
    EXPECT_EQ(HomeHeader::firstName("   "), "");
    EXPECT_EQ(HomeHeader::firstName(""), "");
    EXPECT_EQ(HomeHeader::dateText(QDate(2025, 12, 10)), "miércoles, 10 de diciembre");
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

TEST_F(HomeViewTest, AnEnglishSessionShowsNoSpanishText) {
    QFile file(QStringLiteral(":/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    test::ScopedLanguage english("en");
    playerHarness.stats->recordPlay(pathOf("Viento"));
    playerHarness.log->add({pathOf("Viento"), now() - 60, 600});
    for (bool listened : {true, false}) {
        if (!listened) playerHarness.log->add({pathOf("Viento"), now() - 20 * 86400.0, 60});
        auto view = page();
        view->show();
        ASSERT_TRUE(settled(*view, 0));
        if (!listened) {
            view->breakdown()->picker()->setCurrentIndex(0);
            emit view->breakdown()->picker()->activated(0);
        }
        view->recentActivity()->setTab(listened ? 0 : 1);
        view->resize(1400, 3400);
        QCoreApplication::processEvents();
        std::set<QString> texts = test::visibleTexts(view.get());
        EXPECT_TRUE(texts.count("Your top artists") || !listened);
        for (const QString& text : texts) {
            const auto it = table.find(text);
            EXPECT_FALSE(it != table.end() && it.value().toString() != text)
                << "Spanish in an English session: \"" << text.toStdString() << "\"";
        }
        if (listened) test::saveScreenshot(*view, "home-page-english");
    }
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// The recent albums, more than fit: the row shows the next card cut at its
// edge, rests with a whole card at its start and moves a card at a time by Shift+wheel, a sideways wheel, the plain wheel once it has
// the focus, a drag (which opens nothing) and the keys once Tab reaches it;
// the plain wheel without the focus, or at the row's end, scrolls the page.
TEST_F(HomeViewTest, RecentAlbumsScrollSidewaysAndRestOnWholeCards) {
    if (!test::onADisplay(true)) return;
    auto view = page();
    view->resize(700, 740);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(settled(*view, 0));
    HomeRecentActivity& recent = *view->recentActivity();
    ASSERT_EQ(recent.shown().size(), 5u);
    QScrollArea& row = *recent.row();
    // The page lays itself out again once the row is filled: until then the row reaches past its card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent.rect().contains(QRect(row.mapTo(&recent, QPoint()), row.size())); }));
    QScrollBar* page = view->scroll()->verticalScrollBar();
    view->scroll()->ensureWidgetVisible(&row, 0, 0);
    const int top = page->value();
    ASSERT_LT(top, page->maximum());  // the page can still scroll down

    const auto first = [&] {
        const auto shown = wholeCards(row);
        return shown.empty() ? QString() : QString::fromStdString(shown.front()->album().title());
    };
    const auto title = [&](size_t i) { return QString::fromStdString(recent.shown()[i].first.title()); };
    const size_t fit = wholeCards(row).size();
    ASSERT_GE(fit, 1u);
    ASSERT_LT(fit, 5u);
    EXPECT_EQ(first(), title(0));
    expectFacesApart(row);
    expectAtRest(row);

    // The pointer rests over the first card's face.
    QWidget* card = wholeCards(row).front();
    QWidget* under = view->childAt(card->mapTo(view.get(), card->rect().center()));
    ASSERT_TRUE(under == card || card->isAncestorOf(under));
    const QPoint pointer = card->mapTo(row.viewport(), card->rect().center());
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
        test::turnWheel(*row.viewport(), pointer, angle, modifiers);
    };
    wheel({0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(first(), title(1));
    expectAtRest(row);
    wheel({120, 0});  // a sideways turn the other way
    EXPECT_EQ(first(), title(0));
    EXPECT_EQ(page->value(), top);

    // Without the focus the plain wheel scrolls the page, not the row.
    ASSERT_FALSE(row.hasFocus());
    wheel({0, -120});
    EXPECT_GT(page->value(), top);
    EXPECT_EQ(first(), title(0));
    page->setValue(top);
    // Tab reaches the row after "MÁS"; then the plain wheel moves it.
    auto* more = recent.findChild<PillButton*>();
    ASSERT_NE(more, nullptr);
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Tab);
    ASSERT_TRUE(row.hasFocus());
    wheel({0, -120});
    EXPECT_EQ(first(), title(1));
    EXPECT_EQ(page->value(), top);

    QTest::keyClick(&row, Qt::Key_End);
    EXPECT_EQ(wholeCards(row).back()->album().title(), recent.shown()[4].first.title());
    expectAtRest(row);
    wheel({0, -120});  // at the end the page takes the plain wheel
    EXPECT_GT(page->value(), top);
    page->setValue(top);
    QTest::keyClick(&row, Qt::Key_Home);
    EXPECT_EQ(first(), title(0));
    QTest::keyClick(&row, Qt::Key_Right);
    EXPECT_EQ(first(), title(1));
    expectAtRest(row);
    QTest::keyClick(&row, Qt::Key_Left);
    EXPECT_EQ(first(), title(0));

    // A drag of a card and a half to the left follows the pointer, rests on the nearest whole card and opens nothing.
    std::vector<QWidget*> all;
    for (auto* c : row.widget()->findChildren<HomeAlbumCard*>()) all.push_back(c);
    std::sort(all.begin(), all.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    const int pitch = all[1]->x() - all[0]->x(), far = pitch * 8 / 5;
    card = wholeCards(row).front();
    const QPoint from = card->mapToGlobal(card->rect().center());
    mouse(card, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int dx = 10; dx < far; dx += 10) mouse(card, QEvent::MouseMove, from - QPoint(dx, 0), Qt::LeftButton);
    mouse(card, QEvent::MouseMove, from - QPoint(far, 0), Qt::LeftButton);
    EXPECT_EQ(row.horizontalScrollBar()->value(), far);
    mouse(card, QEvent::MouseButtonRelease, from - QPoint(far, 0), Qt::NoButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(row.horizontalScrollBar()->value(), all[2]->x());
    EXPECT_EQ(first(), title(2));
    expectAtRest(row);
    // A click still opens its album.
    click(wholeCards(row).front());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QString::fromStdString(std::get<Album>(opened[0]).title()), title(2));
}

// The listen-later shelf, more than fit: a row of the same kind, the next card cut at its edge.
TEST_F(HomeViewTest, TheListenLaterShelfRestsOnWholeCardsAndScrolls) {
    for (const Album& a : library->albums()) later.toggle(a.id());
    auto view = page();
    view->resize(700, 740);
    view->show();
    ASSERT_TRUE(settled(*view, 0));
    ListenLaterCard& shelf = *view->listenLater();
    ASSERT_EQ(shelf.shown().size(), 5u);
    auto* row = shelf.findChild<QScrollArea*>();
    ASSERT_NE(row, nullptr);
    const size_t fit = wholeCards(*row).size();
    ASSERT_GE(fit, 1u);
    ASSERT_LT(fit, 5u);
    EXPECT_EQ(wholeCards(*row).front()->album().id(), shelf.shown().front().id());
    expectFacesApart(*row);
    expectAtRest(*row);
    QTest::keyClick(row, Qt::Key_Right);
    EXPECT_EQ(wholeCards(*row).front()->album().id(), shelf.shown()[1].id());
    expectAtRest(*row);
    QTest::keyClick(row, Qt::Key_End);
    EXPECT_EQ(wholeCards(*row).back()->album().id(), shelf.shown().back().id());
    expectAtRest(*row);
}

}  // namespace
}  // namespace quavel
