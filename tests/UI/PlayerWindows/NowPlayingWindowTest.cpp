// The now-playing window over a real Player on a scripted engine: texts,
// controls, a seek only when a drag ends, the volume in fixed mode, a backdrop
// blurred once per cover and size, status ticks that repaint only the live
// widgets, and screenshots in both appearances.

#include <QLabel>
#include <QSlider>

#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/PlayerViews/LevelMeters.h"
#include "UI/PlayerWindows/NowPlayingWindow.h"
#include "UI/PlayerWindows/VerdictChip.h"
#include "UI/PlayerWindows/WindowFixture.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using test::windowTrack;

class NowPlayingWindowTest : public test::WindowTest {
protected:
    NowPlayingWindow window{player, {nullptr, &covers}};

    void show() {
        window.resize(1180, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The deck animates by the display's frames, not by the status.
        window.deck()->ticker().stop();
    }
    // Every label and value of the details keeps the height of its text, accents included.
    void expectWholeRows(const std::string& what) {
        int rows = 0;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label == window.titleLabel() || !label->isVisibleTo(&window) || label->text().isEmpty()) continue;
            if (label->parentWidget() == window.titleLabel()->parentWidget()) continue;
            ++rows;
            EXPECT_GE(label->height(), QFontMetrics(label->font()).height()) << what << ": " << label->text().toStdString();
        }
        EXPECT_GE(rows, 2 * int(window.rows().size())) << what;
    }
    std::vector<CoreCommand> seeks() const {
        std::vector<CoreCommand> out;
        for (const CoreCommand& c : harness.engine->commands)
            if (c.as<CoreCommand::Seek>()) out.push_back(c);
        return out;
    }
};

TEST_F(NowPlayingWindowTest, NothingPlaying) {
    EXPECT_EQ(window.stateText(), "Detenido");
    EXPECT_EQ(window.titleText(), "Nada en reproducción");
    EXPECT_FALSE(window.detailsShown());
    EXPECT_FALSE(window.seekSlider()->isEnabled());
    EXPECT_EQ(window.seekSlider()->maximum(), 1000);
    EXPECT_EQ(window.elapsedText(), "0:00");
    EXPECT_EQ(window.totalText(), "0:00");
    EXPECT_EQ(window.playSymbol(), "play.fill");
}

TEST_F(NowPlayingWindowTest, PlayingTrack) {
    play({windowTrack("Gloria's Step")}, 83);
    EXPECT_EQ(window.stateText(), "Reproduciendo");
    EXPECT_EQ(window.titleText(), "Gloria's Step");
    ASSERT_TRUE(window.detailsShown());
    EXPECT_EQ(window.artistText(), "Bill Evans Trio");
    EXPECT_EQ(window.albumText(), "Sunday at the Village Vanguard \u00b7 1961");
    EXPECT_EQ(window.badge()->tier(), QualityTier::hiRes);
    EXPECT_EQ(window.badge()->detail(), "24/96");
    EXPECT_EQ(window.elapsedText(), "1:23");
    EXPECT_EQ(window.totalText(), "3:20");
    EXPECT_EQ(window.rows().at(8).value, "Topping D90 \u00b7 96 kHz");
    EXPECT_EQ(window.playSymbol(), "pause.fill");
    // Paused: the word changes and the slider stays usable.
    harness.tick(status(0, 83, 200, true));
    EXPECT_EQ(window.stateText(), "En pausa");
    EXPECT_TRUE(window.seekSlider()->isEnabled());
}

TEST_F(NowPlayingWindowTest, ALongTitleUsesTheColumnsWidthAndLeavesTheDetailsTheirHeight) {
    Track t = windowTrack("Allegro ma non troppo from the Sonata in E minor for violin, cello and a long ensemble");
    play({t}, 10);
    // As the window opens on the laptop's screen, and at its designed size.
    WindowFit::open(&window, window.sizeHint());
    for (const QSize size : {window.size(), window.sizeHint()}) {
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QLabel* title = window.titleLabel();
        EXPECT_GT(title->width(), size.width() / 2) << size.height();
        const QStringList lines = title->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 3) << size.height();
        const QFontMetrics fm(title->font());
        EXPECT_GT(fm.horizontalAdvance(lines.front()), title->width() * 2 / 3) << lines.front().toStdString();
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), title->width()) << line.toStdString();
        // The column beside the cover is not squeezed: every row of the details keeps its height.
        QWidget* column = title->parentWidget();
        EXPECT_GE(column->height(), column->sizeHint().height()) << size.height();
        window.hide();
    }
}

// A symphony's movement, its title three lines long, comes on while the
// window is open at a laptop's size, first with nothing playing before it (the
// table not yet shown) and then after another track: the title gives up lines
// rather than take the table's room, and every label and value of the table
// keeps the height of its text (accents included), in both languages.
TEST_F(NowPlayingWindowTest, ALongTitleComingOnInTheOpenWindowLeavesTheTableItsRows) {
    WindowFit::open(&window, window.sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const char* movement =
        "Symphony No. 9 in D minor, Op. 125: IV. Presto \u2013 Allegro assai \u2013 Allegro assai vivace (alla marcia)";
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage shown(language);
        player.stop();
        player.clearQueue();
        QCoreApplication::processEvents();
        ASSERT_FALSE(window.detailsShown());
        for (const char* name : {movement, "Ola", movement}) {
            play({windowTrack(name)}, 60);
            QCoreApplication::processEvents();
            expectWholeRows(std::string(language) + " " + name);
        }
        QLabel* title = window.titleLabel();
        const QStringList lines = title->text().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->width()) << line.toStdString();
        test::saveScreenshot(window, QStringLiteral("now-playing-window-movement-%1").arg(language));
    }
}

// A symphony's movement at the size the window opens at on a laptop, and
// maximised there: the title takes the lines the window has room for beside
// the cover and above the transport panel, so the movement shows whole, and
// the table keeps its rows.
TEST_F(NowPlayingWindowTest, AClassicalTitleShowsItsMovementAtTheDefaultSizeAndMaximised) {
    const QString title = QStringLiteral("Symphony No. 9 in D minor, Op. 125 \u00abChoral\u00bb: IV. Presto \u2013 Allegro assai");
    play({windowTrack(title.toStdString())}, 60);
    WindowFit::open(&window, window.sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const char* size : {"default", "maximised"}) {
        if (std::string(size) == "maximised") window.showMaximized();
        QTest::qWait(20);
        const std::string what = std::string(size) + " " + std::to_string(window.height());
        FittedTitle* shown = window.titleLabel();
        EXPECT_FALSE(shown->isCut()) << what << ": " << shown->text().toStdString();
        EXPECT_EQ(shown->text().simplified().toStdString(), title.toStdString()) << what;
        expectWholeRows(what);
        // Nothing of the column lies under the transport panel.
        const QWidget* column = shown->parentWidget();
        const QWidget* panel = window.seekSlider()->parentWidget();
        EXPECT_LE(column->mapTo(&window, QPoint(0, column->height())).y(), panel->mapTo(&window, QPoint(0, 0)).y()) << what;
        EXPECT_GE(column->height(), column->sizeHint().height()) << what;
        test::saveScreenshot(window, QStringLiteral("now-playing-window-symphony-%1").arg(size));
    }
}

TEST_F(NowPlayingWindowTest, ButtonsDriveThePlayer) {
    play({windowTrack("A"), windowTrack("B"), windowTrack("C")}, 100, 1);
    show();
    const std::pair<QAbstractButton*, CoreCommand> cases[] = {
        {window.playButton(), CoreCommand::pause(true)},
        {window.nextButton(), CoreCommand::play(2, 0)},
    };
    for (const auto& [button, command] : cases) {
        harness.engine->commands.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_FALSE(harness.engine->commands.empty());
        EXPECT_EQ(harness.engine->commands.back(), command);
        harness.tick(status(1, 1));
    }
    harness.engine->commands.clear();
    QTest::mouseClick(window.previousButton(), Qt::LeftButton, {}, window.previousButton()->rect().center());
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::play(0, 0));
}

TEST_F(NowPlayingWindowTest, SeeksOnceWhenTheDragEnds) {
    play({windowTrack("A"), windowTrack("B")}, 10);
    show();
    QSlider* slider = window.seekSlider();
    harness.engine->commands.clear();
    slider->setSliderDown(true);
    emit slider->sliderPressed();
    slider->setSliderPosition(50'000);
    slider->setSliderPosition(60'000);
    EXPECT_TRUE(seeks().empty());
    EXPECT_EQ(window.elapsedText(), "1:00");  // the dragged position, not the playing one
    harness.tick(status(0, 11));
    EXPECT_EQ(window.elapsedText(), "1:00");
    slider->setSliderDown(false);
    ASSERT_EQ(seeks().size(), 1u);
    EXPECT_EQ(seeks()[0], CoreCommand::seek(60));
    EXPECT_FALSE(window.scrub());
    // A drag that outlives its track is dropped.
    harness.engine->commands.clear();
    slider->setSliderDown(true);
    slider->setSliderPosition(30'000);
    harness.tick(status(1, 0));
    slider->setSliderDown(false);
    EXPECT_TRUE(seeks().empty());
}

TEST_F(NowPlayingWindowTest, FixedVolumeDisablesTheSlider) {
    EXPECT_TRUE(window.volume()->isEnabled());
    player.setVolumeMode(VolumeMode::fixed);
    EXPECT_FALSE(window.volume()->isEnabled());
    player.setVolumeMode(VolumeMode::digital);
    EXPECT_TRUE(window.volume()->isEnabled());
}

TEST_F(NowPlayingWindowTest, TicksRepaintOnlyTheLiveWidgetsAndNeverBlur) {
    play({windowTrack("A"), windowTrack("B")}, 0);
    show();
    test::settlePaints();
    const int renders = window.backdrop().renders();
    const int refreshes = window.refreshes();
    const auto log = runTicks();
    EXPECT_EQ(window.refreshes(), refreshes);
    EXPECT_GT(livePaints(log, window.liveWidgets()), 40);
    EXPECT_EQ(window.backdrop().renders(), renders);
    EXPECT_EQ(window.meters()->peaks(), (std::vector<float>{-10, -20}));
    EXPECT_EQ(window.elapsedText(), "0:02");
    // Another size is blurred once more; another album too.
    window.resize(1300, 860);
    QApplication::processEvents();
    window.repaint();
    EXPECT_EQ(window.backdrop().renders(), renders + 1);
    Track other = windowTrack("C");
    other.album = "Waltz for Debby";
    player.play({other}, 0);
    harness.tick(status(0, 1));
    test::settlePaints();
    EXPECT_EQ(window.backdrop().renders(), renders + 2);
}

// A tick that moves the seek handle by less than a device pixel repaints no
// slider: 2 s of a 200 s track cross a few pixels, not forty.
TEST_F(NowPlayingWindowTest, TheSeekSliderRepaintsOnlyWhenItsHandleMovesAPixel) {
    play({windowTrack("A")}, 0);
    show();
    test::settlePaints();
    const auto log = runTicks();
    const QSlider* slider = window.seekSlider();
    const double pixels = 2.0 / 200 * slider->width() * slider->devicePixelRatioF();
    ASSERT_GT(pixels, 1.0);
    const auto painted = log.find(const_cast<QSlider*>(slider));
    EXPECT_LE(painted == log.end() ? 0 : painted->second, int(pixels) + 2);
    // The handle is where the position is, to a pixel.
    EXPECT_NEAR(slider->value(), 2000, 200'000 / (slider->width() * slider->devicePixelRatioF()) + 1);
}

TEST_F(NowPlayingWindowTest, Screenshots) {
    Track dsd = windowTrack("Peace Piece", 5644800, 1, "DSF");
    dsd.isDSD = true;
    dsd.rgTrack = -3.1;
    show();
    for (const bool dark : {true, false}) {
        Theme::setDark(dark);
        test::settlePaints();
        test::saveScreenshot(window, QStringLiteral("now-playing-window-idle-") + (dark ? "dark" : "light"));
    }
    play({windowTrack("Gloria's Step"), dsd}, 83);
    player.live().setPeaksDB({-9.5f, -14});
    for (const bool dark : {true, false}) {
        Theme::setDark(dark);
        test::settlePaints();
        test::saveScreenshot(window, QStringLiteral("now-playing-window-playing-") + (dark ? "dark" : "light"));
    }
    Theme::setDark(true);
}

}  // namespace
}  // namespace quavel
