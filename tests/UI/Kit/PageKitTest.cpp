// The page style kit: the cards' duration and relative-day texts (calendar
// days in a fixed time zone), the caption's upper-casing, the card's hover
// look and the pill's pressed fill, and a gallery screenshot of both kits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QVBoxLayout>

#include "Player/PlayerHarness.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldPlayButton.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/GoldTag.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PageText.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/TransportIcon.h"
#include "UI/Kit/VerdictLight.h"
#include "UI/Kit/VolumeDBLabel.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Kit/WaveBars.h"
#include "UI/Kit/WebCard.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

TEST(PageText, DurationRoundsMinutesHalfAwayFromZero) {
    // Rounding to whole minutes comes before the split into hours: 3570 s is 59.5 minutes, rounds
    // to 60 and so reads "1h 0m", not "60m". Likewise 29 s falls to 0 and 30 s rises to 1.
    // Negative and NaN input give "0m".
    const std::pair<double, const char*> cases[] = {
        {0, "0m"},       {29, "0m"},        {30, "1m"},           {3540, "59m"},  {3570, "1h 0m"},
        {7500, "2h 5m"}, {36000, "10h 0m"}, {-5, "0m"},           {std::nan(""), "0m"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PageText::durationText(seconds), text) << seconds;
}

TEST(PageText, AgoCountsCalendarDaysInTheTimeZone) {
    test::ScopedLanguage spanish("es");
    // The zone decides the day: in June Madrid is two hours ahead of UTC, so 00:01 on the 15th is
    // still 22:01 on the 14th in UTC. Days counted in UTC would call that first case yesterday.
    const QTimeZone madrid("Europe/Madrid");
    // Noon of 15 June 2026 in Madrid.
    const double now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), madrid).toSecsSinceEpoch();
    auto at = [&](QDate day, QTime time) { return double(QDateTime(day, time, madrid).toSecsSinceEpoch()); };
    const QDate today(2026, 6, 15);
    // Dates are compared, not spans of 24 hours: 23:59 of the day before is only 12 h 1 min before
    // noon, yet it is "ayer". From 30 days on, a month is 30 days rounded down, so 59 days give 1,
    // 60 give 2 and 364 give 12; at 365 the text changes to more than a year.
    const std::pair<double, const char*> cases[] = {
        {at(today, QTime(0, 1)), "Escuchado hoy"},
        {at(today, QTime(23, 59)), "Escuchado hoy"},  // later today
        {now + 86400 * 3, "Escuchado hoy"},           // the future
        {at(today.addDays(-1), QTime(23, 59)), "Escuchado ayer"},
        {at(today.addDays(-12), QTime(8, 0)), "Escuchado hace 12 días"},
        {at(today.addDays(-29), QTime(8, 0)), "Escuchado hace 29 días"},
        {at(today.addDays(-30), QTime(8, 0)), "Escuchado hace 1 mes"},
        {at(today.addDays(-59), QTime(8, 0)), "Escuchado hace 1 mes"},
        {at(today.addDays(-60), QTime(8, 0)), "Escuchado hace 2 meses"},
        {at(today.addDays(-364), QTime(8, 0)), "Escuchado hace 12 meses"},
        {at(today.addDays(-365), QTime(8, 0)), "Escuchado hace más de un año"},
    };
    for (const auto& [when, text] : cases) EXPECT_EQ(PageText::ago(when, "Escuchado", now, madrid), text);
}

TEST(PageText, AgoInEnglish) {
    test::ScopedLanguage english("en");
    const QTimeZone utc = QTimeZone::utc();
    // Any instant would do: taking off whole multiples of 86400 s in UTC, which has no clock
    // changes, gives exactly that many calendar days. 45 days make one month, which also checks
    // the singular.
    const double now = 1'781'000'000;
    EXPECT_EQ(PageText::ago(now - 86400 * 45, "Listened", now, utc), "Listened 1 month ago");
    EXPECT_EQ(PageText::ago(now - 86400 * 3, "Added", now, utc), "Added 3 days ago");
}

TEST(PageKit, CaptionCardAndPill) {
    // The accented letters and the ñ must be raised too, which a conversion limited to ASCII would
    // leave small.
    Eyebrow caption("álbumes de otoño");
    EXPECT_EQ(caption.text(), "ÁLBUMES DE OTOÑO");

    // Without animation the outline can be compared straight after each event. The switch is
    // static and so shared by every card, which is why it is turned on again below; the checks in
    // between are EXPECTs, so a failed one still gets there.
    WebCard::setAnimated(false);
    WebCard card(26);
    card.resize(300, 120);
    EXPECT_EQ(card.outlineColor(), HomeStyle::line());
    // The events are sent by hand, so the card needs neither a shown window nor the real pointer
    // over it.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&card, &enter);
    QColor hot = HomeStyle::copper();
    hot.setAlphaF(0.35f);
    EXPECT_EQ(card.outlineColor(), hot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    EXPECT_EQ(card.outlineColor(), HomeStyle::line());
    WebCard::setAnimated(true);

    PillButton pill("VER TODO");
    // The expected alpha goes through a QColor as well, because QColor stores its channels as
    // integers: 0.07 read back is no longer exactly 0.07.
    EXPECT_EQ(pill.fill().alphaF(), QColor::fromRgbF(1, 1, 1, 0.07f).alphaF());
    pill.setDown(true);
    EXPECT_EQ(pill.fill().alphaF(), QColor::fromRgbF(1, 1, 1, 0.16f).alphaF());
}

TEST(PlayerKit, VerdictWordsAndGoldButtonsFollowThePlayer) {
    test::ScopedLanguage english("en");
    EXPECT_EQ(VerdictLight::style(Verdict::bitPerfect).first, "Bit-Perfect");
    EXPECT_EQ(VerdictLight::style(Verdict::bitPerfect).second, Graphite::green());
    EXPECT_EQ(VerdictLight::style(Verdict::idle).first, "Idle");
    EXPECT_EQ(VerdictLight::style(Verdict::idle).second, Graphite::dim());
    EXPECT_EQ(VerdictLight::style(Verdict::processed).first, "Processed");

    // Play button: quiet bars and the play triangle until the player plays.
    EXPECT_EQ(WaveBars::heights(false, {-3, -3}, 12.3), (std::array<double, 7>{5, 5, 5, 5, 5, 5, 5}));
    // Playing without any peaks gives the same resting height of 5 as not playing.
    EXPECT_EQ(WaveBars::heights(true, {}, 12.3), (std::array<double, 7>{5, 5, 5, 5, 5, 5, 5}));
    // With a peak of 0 in the list each bar stands between 5 + 20 × 0.45 × 0.6 = 10.4 and 5 + 20 =
    // 25, whatever the time passed in. The 1e-9 allows for rounding at the lower bound.
    for (double h : WaveBars::heights(true, {0, -50}, 7.7)) {
        EXPECT_GE(h, 5 + 20 * 0.45 * 0.6 - 1e-9);
        EXPECT_LE(h, 25);
    }
    const auto radii = GoldPlayButton::grooveRadii(100);
    ASSERT_FALSE(radii.empty());
    EXPECT_DOUBLE_EQ(radii.front(), 12);
    EXPECT_LT(radii.back(), 100);
}

// The harness's player, asked to play one track.
Player& playingOneTrack(test::PlayerHarness& harness) {
    // The player is returned by reference, so the caller must keep the harness alive for as long
    // as it uses it.
    Player& player = harness.start();
    Track t;
    t.id = 1;
    t.path = "/m/a.flac";
    player.play({t}, 0);
    return player;
}

// A status repaints only the bars it moved by a device pixel, draws only
// those, and what is left unpainted shows what painting them all would.
TEST(PlayerKit, WaveBarsRepaintOnlyTheBarsAStatusMoved) {
    test::PlayerHarness harness;
    Player& player = playingOneTrack(harness);
    harness.engine->nextPeaks = {0.5f, 0.5f};
    harness.tick(test::PlayerHarness::playing(0, 10));
    WaveBars bars(player);
    bars.show();
    // An unexposed window gets no paint events from update(), and the loop below would then skip
    // every step.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bars));
    const auto picture = [&bars] {
        QImage image(bars.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        bars.render(&image);
        return image;
    };
    struct Regions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            // Regions add up because one step may be painted in several events. Returning false
            // lets each event go on to the bars, which would otherwise stay undrawn.
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } regions;
    bars.installEventFilter(&regions);
    int partial = 0, fewer = 0;
    for (int step = 1; step <= 40; ++step) {
        QImage shown = picture();
        // Reset after the picture is taken, not before: render() sends the bars a paint event of
        // its own, which the filter would record as a repaint caused by the tick.
        regions.painted = QRegion();
        // barsDrawn() is a running total, so only the difference over the step counts. It is read
        // after the picture, whose bars would otherwise be included.
        const int drawn = bars.barsDrawn();
        harness.tick(test::PlayerHarness::playing(0, 10 + step * 0.01));
        QApplication::processEvents();
        // A step may move no bar by a whole device pixel; then nothing is painted and there is
        // nothing to compare.
        if (regions.painted.isEmpty()) continue;
        if (regions.painted != QRegion(bars.rect())) ++partial;
        // A repaint that leaves bars out does not draw them clipped away.
        if (bars.barsDrawn() - drawn < 7) ++fewer;
        const QImage now = picture();
        QPainter p(&shown);
        p.setClipRegion(regions.painted);
        p.drawImage(0, 0, now);
        p.end();
        EXPECT_EQ(shown, now) << step;
    }
    bars.removeEventFilter(&regions);
    // These keep the loop from passing for nothing: at least one of the 40 steps must have painted
    // less than the whole widget, and at least one must have drawn fewer than all seven bars.
    EXPECT_GT(partial, 0);
    EXPECT_GT(fewer, 0);
}

TEST(PlayerKit, GoldPlayButtonTogglesAndAnswersOnlyOnItsDisc) {
    test::ScopedLanguage spanish("es");
    test::PlayerHarness harness;
    Player& player = playingOneTrack(harness);
    harness.tick(test::PlayerHarness::playing(0, 1));
    GoldPlayButton button(player, 64);
    EXPECT_TRUE(button.showsPause());
    EXPECT_EQ(button.toolTip(), "Pausa");
    // Starting the track may already have left commands here; from now on only the clicks can add
    // any.
    harness.engine->commands.clear();
    // For a disc of 64 centred at (32, 32), this point lies about 42 from the centre, beyond the
    // radius of 32, though still inside the square widget.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));  // a corner, off the disc
    EXPECT_TRUE(harness.engine->commands.empty());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    // An ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::pause(true));
    // The pause is reported by hand as a new status; the icon and the tooltip are expected to
    // follow that report.
    harness.tick(test::PlayerHarness::playing(0, 1, true));
    EXPECT_FALSE(button.showsPause());
    EXPECT_EQ(button.toolTip(), "Reproducir");
}

// Both kits side by side for review.
TEST(PlayerKit, GalleryScreenshot) {
    test::ScopedLanguage spanish("es");
    test::PlayerHarness harness;
    Player& player = harness.start();
    player.vol().setVolume(0.6);
    player.vol().setDB(-8.9);

    // Declared after the harness and so destroyed before it: the button, the bars and the volume
    // views hold on to the player or its volume. Widgets made with new below get their parent, and
    // with it their owner, through the layouts.
    QWidget gallery;
    QPalette pal = gallery.palette();
    pal.setColor(QPalette::Window, HomeStyle::bg());
    pal.setColor(QPalette::WindowText, HomeStyle::fg());
    gallery.setPalette(pal);
    gallery.setAutoFillBackground(true);
    auto* columns = new QHBoxLayout(&gallery);
    columns->setContentsMargins(28, 28, 28, 28);
    columns->setSpacing(28);

    auto* page = new QVBoxLayout;
    page->setSpacing(18);
    page->addWidget(new SectionTitle("Tu música", "Buenas noches"));
    auto* card = new WebCard(26);
    card->layout()->addWidget(new Eyebrow("Tiempo de escucha"));
    auto* big = new QLabel(QString::fromStdString(PageText::durationText(7500)));
    big->setStyleSheet(QStringLiteral("font-size: 40px; font-weight: 700; color: #F4EFE9;"));
    card->layout()->addWidget(big);
    // Both times are fixed, 12 days and 4 seconds apart, so the text does not depend on the day
    // the test runs.
    card->layout()->addWidget(new QLabel(QString::fromStdString(PageText::ago(1, "Escuchado", 86400 * 12 + 5))));
    page->addWidget(card);
    auto* pills = new QHBoxLayout;
    pills->addWidget(new PillButton("VER TODO"));
    pills->addWidget(new PillButton("ALEATORIO"));
    pills->addStretch();
    page->addLayout(pills);
    page->addStretch();
    columns->addLayout(page);

    auto* gold = new QWidget;
    QPalette graphite = gold->palette();
    graphite.setColor(QPalette::Window, Graphite::bg());
    graphite.setColor(QPalette::WindowText, Graphite::text());
    gold->setPalette(graphite);
    gold->setAutoFillBackground(true);
    auto* controls = new QVBoxLayout(gold);
    controls->setContentsMargins(20, 20, 20, 20);
    controls->setSpacing(14);
    auto* transport = new QHBoxLayout;
    transport->addWidget(new TransportIcon("shuffle", 16, true));
    transport->addWidget(new TransportIcon("backward.fill", 18));
    transport->addWidget(new GoldPlayButton(player, 64));
    transport->addWidget(new TransportIcon("forward.fill", 18));
    transport->addWidget(new TransportIcon("repeat", 16));
    controls->addLayout(transport);
    auto* slider = new GoldSlider(0, 100, 18, 4);
    slider->setValue(35);
    controls->addWidget(slider);
    auto* volume = new QHBoxLayout;
    volume->addWidget(new VolumeSlider(player.vol(), 12, 3));
    auto* db = new VolumeDBLabel(player.vol());
    db->setStyleSheet(QStringLiteral("color: #A8A8A8;"));
    volume->addWidget(db);
    controls->addLayout(volume);
    auto* tags = new QHBoxLayout;
    tags->addWidget(new GoldTag({"HI-RES", "24 / 96"}, 11));
    tags->addWidget(new WaveBars(player));
    tags->addStretch();
    controls->addLayout(tags);
    for (Verdict v : {Verdict::bitPerfect, Verdict::transparent, Verdict::processed, Verdict::idle})
        controls->addWidget(new VerdictLight(v));
    controls->addStretch();
    gold->setFixedWidth(340);
    columns->addWidget(gold);

    gallery.resize(820, 520);
    gallery.show();
    QApplication::processEvents();
    // The label shows whole decibels: the −8.9 set above rounds to −9, written with the true minus
    // sign U+2212 and not a hyphen.
    EXPECT_EQ(db->text(), "\u22129 dB");
    EXPECT_FALSE(test::saveScreenshot(gallery, "kit-gallery").isEmpty());
}

}  // namespace
}  // namespace quavel
