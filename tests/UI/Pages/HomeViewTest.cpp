// The home page over the real library, player statistics and listening log:
// what each card shows, how the page follows plays recorded while it is open,
// the navigation it asks for, its empty states, and the tables behind its
// charts and greeting. Screenshots for review.

#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Library/ArtistPortraits.h"
#include "Library/HomeFeed.h"
#include "PagesHarness.h"
#include "Platform/Http.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/ArtistPhoto.h"
#include "UI/Pages/HomeBreakdown.h"
#include "UI/Pages/HomeCharts.h"
#include "UI/Pages/HomeGenres.h"
#include "UI/Pages/HomeHeader.h"
#include "UI/Pages/HomeListeningTime.h"
#include "UI/Pages/HomeRecentActivity.h"
#include "UI/Pages/HomeRecentArtists.h"
#include "UI/Pages/HomeStatCards.h"
#include "UI/Pages/HomeView.h"
#include "UI/Pages/LibraryPages.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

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
    std::string pathOf(const std::string& title) const {
        for (const Track& t : library->tracks())
            if (t.title == title) return t.path;
        throw std::runtime_error("no track " + title);
    }
    double now() const { return playerHarness.clock.now(); }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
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
    const int seen = view->applied();
    playerHarness.clock.advance(60);
    stats.recordPlay(pathOf("Nube"));
    log.add({pathOf("Nube"), now() - 30, 30});
    ASSERT_TRUE(settled(*view, seen));
    EXPECT_LE(view->applied() - seen, 2);
    ASSERT_EQ(recent.shown().size(), 2u);
    EXPECT_EQ(recent.shown()[0].first.title(), "Alto");
    EXPECT_EQ(recent.rowBuilds(), builds + 1);
    EXPECT_EQ(view->recentArtists()->names(), (std::vector<std::string>{"Cielo", "Ana"}));
}

}  // namespace
}  // namespace quavel
