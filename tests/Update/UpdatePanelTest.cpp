// The update panel and the settings pane over a real checker pointed at a
// loopback feed server: what each state shows, what the buttons do, and the
// one panel per run. Screenshots of the states, dark and light.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>

#include "UI/Kit/Theme.h"
#include "UI/Settings/BoundToggle.h"
#include "UI/Shell/SplashController.h"
#include "Update/UpdatePanel.h"
#include "Update/UpdateSettings.h"
#include "Update/VersionCompare.h"
#include "UpdateFixtures.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;
using Phase = UpdateChecker::Phase;

namespace {

// A missing list of notes and an empty one are different inputs, so notes is optional. The hash is
// only well formed: no test here gets as far as downloading.
UpdateInfo offer(std::optional<std::vector<std::string>> notes, int64_t size) {
    UpdateInfo info;
    info.version = "2.1.0";
    info.build = 41;
    info.url = "Quavel.tar.xz";
    info.sha256 = std::string(64, 'a');
    info.size = size;
    info.architecture = testSystem().architecture;
    info.notes = std::move(notes);
    return info;
}

// Finds a widget by its object name, at any depth. It returns null if there is none, which the
// tests also use to show that a state leaves a widget out.
template <typename T>
T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(name);
}

// Presses a button and runs what is connected to it before returning. If the button is missing,
// the assertion records the failure and leaves only this function, so the calling test goes on.
void click(QWidget& w, const char* name) {
    auto* b = child<QPushButton>(w, name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

}  // namespace

TEST(UpdatePanel, PercentIsTruncated) {
    // 0.999 has to read 99 %, as rounding would announce 100 % before the download is complete.
    const std::pair<double, const char*> cases[] = {{0, "0 %"}, {0.42, "42 %"}, {0.999, "99 %"}, {1, "100 %"}};
    for (const auto& [fraction, text] : cases) EXPECT_EQ(UpdateView::percentText(fraction), text) << fraction;
}

TEST(UpdatePanel, FollowsTheCheckAndItsButtons) {
    // The texts expected below are the Spanish ones.
    ScopedLanguage spanish{"es"};
    SigningKey key;
    FeedServer server;
    server.putFeed(offer(std::vector<std::string>{"Gapless <b>mejorado</b>", "Arreglos"}, 48'200'000), key);
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    // Made before any check, the view then follows the checker through every state of this test
    // without being made again.
    UpdateView view(*rig.checker);
    EXPECT_EQ(view.title(), "Buscando actualizaciones…");
    EXPECT_EQ(child<QLabel>(view, "installed")->text(), "Tienes la 2.0.3 (compilación 38).");

    ASSERT_TRUE(rig.checker->checkNow());
    // The busy bar is there as soon as checkNow() returns, before any event is processed or the
    // server has answered.
    EXPECT_NE(child<QProgressBar>(view, "busy"), nullptr);
    ASSERT_EQ(rig.settle(), Phase::Available);
    EXPECT_EQ(view.title(), "Hay una versión nueva: 2.1.0 (compilación 41)");
    ASSERT_NE(child<QScrollArea>(view, "notes"), nullptr);
    // The list of notes may take up to 180 pixels; longer lists scroll instead of making the panel
    // taller.
    EXPECT_LE(child<QScrollArea>(view, "notes")->height(), 180);
    // A note in markup shows its text, never its tags, and is never read as markup.
    bool plainNote = false;
    // Looks for the note without its tags and then at that label's format. If no label has the
    // stripped text, the flag stays false and the test fails.
    for (QLabel* l : view.findChildren<QLabel*>())
        if (l->text() == "Gapless mejorado") plainNote = l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(plainNote);
    EXPECT_TRUE(child<QLabel>(view, "size")->text().startsWith("Descarga de 48"))
        << child<QLabel>(view, "size")->text().toStdString();

    // "Omitir esta versión" remembers the build and goes back to idle.
    click(view, "skip");
    EXPECT_EQ(rig.checker->state().phase, Phase::Idle);
    EXPECT_EQ(rig.settings->string("updateSkippedBuild"), std::optional<std::string>("2.1.0#41"));

    // Without notes: no scrolling area (the size is always signed into the feed).
    server.putFeed(offer(std::nullopt, 1000), key);
    // The same build was skipped a moment ago, yet a check the user asks for offers it again.
    rig.checker->checkNow();
    ASSERT_EQ(rig.settle(), Phase::Available);
    EXPECT_EQ(child<QScrollArea>(view, "notes"), nullptr);
    EXPECT_NE(child<QLabel>(view, "size"), nullptr);
    // An empty list is a value, unlike the missing one above, so code that only asks whether notes
    // are present would still build the area.
    server.putFeed(offer(std::vector<std::string>{}, 1000), key);
    rig.checker->checkNow();
    ASSERT_EQ(rig.settle(), Phase::Available);
    EXPECT_EQ(child<QScrollArea>(view, "notes"), nullptr) << "an empty list shows no scrolling area";

    // "Instalar y reiniciar" from a build tree cannot replace anything and says so.
    click(view, "install");
    // The rig gives the checker no program path, so the install fails within the click itself and
    // there is nothing to wait for.
    EXPECT_EQ(rig.checker->state().phase, Phase::Failed);
    EXPECT_EQ(view.title(), "No se ha podido actualizar");
    EXPECT_TRUE(child<QLabel>(view, "message")->text().contains("paquete portable"));
    // The message is a full sentence or more and has to wrap inside the panel instead of widening
    // it.
    EXPECT_LE(child<QLabel>(view, "message")->width(), UpdateView::kWidth - 40);

    // "Reintentar" is a user-initiated check.
    click(view, "retry");
    // Retrying leaves Failed for Checking at once, so the title has already changed when the click
    // returns.
    EXPECT_EQ(view.title(), "Buscando actualizaciones…");
    ASSERT_EQ(rig.settle(), Phase::Available);
    click(view, "later");
    EXPECT_EQ(rig.checker->state().phase, Phase::Idle);

    // A feed that is not there: the failure, then "Cerrar".
    server.put("/version.json", "");
    // Nothing was ever stored under this path, so the server answers 404. The second checker has
    // its own view and leaves the first one alone.
    CheckerRig broken(key.publicKey(), server.url("/missing.json"));
    UpdateView failed(*broken.checker);
    broken.checker->checkNow();
    ASSERT_EQ(broken.settle(), Phase::Failed);
    // Only the check failed: the title says so, not that an update failed.
    EXPECT_EQ(failed.title(), "No se han podido buscar actualizaciones");
    EXPECT_TRUE(child<QLabel>(failed, "message")->text().startsWith("No se ha podido consultar"));
    // This view is never shown, so no window gives it a size: it takes the panel's width and the
    // height its contents ask for.
    failed.resize(UpdateView::kWidth, failed.sizeHint().height());
    test::saveScreenshot(failed, "update-check-failed-es");
    click(failed, "close");
    EXPECT_EQ(broken.checker->state().phase, Phase::Idle);
}

// Every phase keeps the panel's width with its title on one line; notes that
// fit show no scroll bar, more than fit scroll; markup shows as its text.
TEST(UpdatePanel, KeepsItsWidthAndShowsNotesAsText) {
    ScopedLanguage spanish{"es"};
    SigningKey key;
    FeedServer server;
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    UpdatePanel panel(*rig.checker);
    // The panel has to be on screen, because a scroll bar inside a hidden window reports itself as
    // not visible, whatever the length of the notes.
    panel.show();
    // Fetched once and read in every state, so the panel must keep this label and only change its
    // text.
    auto* title = child<QLabel>(panel, "title");
    // Serves a feed, waits for the phase it should lead to, and then measures. The same panel is
    // used for each call, so a width left over from an earlier state would be noticed. The
    // assertion leaves only the lambda, not the test.
    const auto settle = [&](const UpdateInfo& info, Phase phase) {
        server.putFeed(info, key);
        rig.checker->checkNow();
        ASSERT_EQ(rig.settle(), phase);
        // Changes of layout are posted as events, and the measurements below would be stale
        // without handling them first.
        QApplication::processEvents();
        EXPECT_EQ(panel.width(), UpdateView::kWidth);
        // A title wrapped onto a second line would be at least two line spacings high.
        EXPECT_LT(title->height(), 2 * title->fontMetrics().lineSpacing()) << title->text().toStdString();
    };
    // The version and build of the running program itself, so there is nothing newer to offer.
    UpdateInfo same = offer(std::nullopt, 1000);
    same.version = testSystem().version;
    same.build = testSystem().build;
    settle(same, Phase::UpToDate);

    // One note with nested tags, an entity and a link. It should read "Gapless mejorado & más":
    // the tags gone, &amp; decoded and the address not shown.
    settle(offer(std::vector<std::string>{"<p>Gapless <b>mejorado</b> &amp; <a href=\"https://x.example\">más</a></p>"}, 1000),
           Phase::Available);
    auto* notes = child<QScrollArea>(panel, "notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->verticalScrollBar()->isVisible());
    QStringList shown;
    for (QLabel* l : notes->findChildren<QLabel*>()) shown << l->text();
    EXPECT_TRUE(shown.contains("Gapless mejorado & más")) << shown.join(" | ").toStdString();

    // Twenty notes of this length need far more than the 180 pixels the list may take.
    settle(offer(std::vector<std::string>(20, "Una nota larga que ocupa su renglón en la lista de novedades."), 1000),
           Phase::Available);
    // Looked up again because the area found earlier belonged to the previous offer.
    notes = child<QScrollArea>(panel, "notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->verticalScrollBar()->isVisible());
    EXPECT_EQ(notes->height(), 180);
}

TEST(UpdatePanel, OnePanelShownOnRequestAndHiddenWhenDismissed) {
    SigningKey key;
    FeedServer server;
    server.putFeed(offer(std::nullopt, 1000), key);
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    // Attaching only prepares the panel: nothing is shown until a check asks for it.
    UpdatePanel::attach(*rig.checker);
    UpdatePanel::attach(*rig.checker);  // a second call adds nothing
    ASSERT_EQ(UpdatePanel::shown(), nullptr);
    rig.checker->checkNow();
    // The panel appears within checkNow() itself, while the feed is still being fetched, so the
    // user sees the search and not just its result.
    UpdatePanel* panel = UpdatePanel::shown();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), UpdateView::kWidth);
    ASSERT_EQ(rig.settle(), Phase::Available);
    click(*panel, "later");
    // "later" takes the checker back to Idle, and the panel hides itself along with it.
    EXPECT_FALSE(panel->isVisible());
    rig.checker->checkNow();
    EXPECT_EQ(UpdatePanel::shown(), panel) << "the panel is made once per run";
    EXPECT_TRUE(panel->isVisible());
    // The check has to finish first, so that there is an offer for the close below to leave alone.
    rig.settle();
    // The title-bar close only hides the window: the offer stays.
    panel->close();
    EXPECT_EQ(rig.checker->state().phase, Phase::Available);
}

// The panel a check opens by itself belongs to the window in front, so the
// window manager shows it over that window, not behind it.
TEST(UpdatePanel, OpensOverTheWindowItIsGiven) {
    SigningKey key;
    FeedServer server;
    server.putFeed(offer(std::nullopt, 1000), key);
    CheckerRig rig(key.publicKey(), server.url("/version.json"));
    // Declared after the rig and so destroyed before it. As the panel's parent it deletes the
    // panel too, while the checker the panel follows still exists.
    QWidget main;
    main.resize(900, 600);
    main.show();
    UpdatePanel::attach(*rig.checker, [&main] { return &main; });
    rig.checker->checkNow();
    UpdatePanel* panel = UpdatePanel::shown();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &main);
    // A widget with a parent is normally drawn inside it, so this makes sure that the panel is
    // still a window of its own.
    EXPECT_TRUE(panel->isWindow());
    EXPECT_TRUE(panel->isVisible());
    ASSERT_NE(panel->windowHandle(), nullptr);
    // The transient parent is what the window manager goes by when it stacks the two windows;
    // being a child widget alone would not tell it.
    EXPECT_EQ(panel->windowHandle()->transientParent(), main.windowHandle());
    // Lets the check end before the window, the checker and the server are taken down.
    rig.settle();
}

TEST(UpdateSettingsPane, ToggleVersionLastCheckAndCheckNow) {
    ScopedLanguage spanish{"es"};
    const std::string dir = makeTempDir("update-settings");
    Settings settings(dir + "/settings.json");
    int checks = 0;
    // The pane knows no checker, only a function to call, so counting the calls is enough to test
    // its button.
    UpdateSettings pane(settings, testSystem(), [&] { ++checks; });
    EXPECT_TRUE(pane.atLaunch()->isChecked()) << "on while nothing is stored";
    pane.atLaunch()->click();
    EXPECT_EQ(settings.boolean("checkUpdatesAtLaunch"), std::optional<bool>(false));
    // Asks isHidden() and not isVisible(): the pane is not on screen yet, so isVisible() would be
    // false for every row in it.
    EXPECT_TRUE(pane.lastCheckRow()->isHidden()) << "no row before a successful check";
    bool versionShown = false;
    // == binds tighter than |=, so one matching label is enough and later ones cannot undo it.
    for (QLabel* l : pane.findChildren<QLabel*>()) versionShown |= l->text() == "2.0.3 (compilación 38)";
    EXPECT_TRUE(versionShown);

    settings.set("updateLastCheck", std::string("2026-12-12T10:30:00Z"));
    pane.show();  // the row is read again each time the pane is shown
    EXPECT_FALSE(pane.lastCheckRow()->isHidden());
    EXPECT_FALSE(pane.lastCheckText().isEmpty());
    click(pane, "checkNow");
    EXPECT_EQ(checks, 1);
}

// The about card and the settings name the running program's version with
// one and the same text, in either language.
TEST(UpdateSettingsPane, TheInstalledVersionReadsAsOnTheAboutCard) {
    for (const char* language : {"es", "en"}) {
        ScopedLanguage session{language};
        Settings settings(makeTempDir("update-settings") + "/settings.json");
        // The about card takes no system as an argument and describes the running program, so the
        // pane gets the real one here instead of testSystem().
        UpdateSettings pane(settings, RunningSystem::current(), [] {});
        // Collects the labels whose whole text, after a space, ends the card's version line. The
        // card may therefore put words before the version, but the version itself must match to
        // the letter.
        QStringList shown;
        for (QLabel* l : pane.findChildren<QLabel*>())
            if (SplashController::version().endsWith(" " + l->text())) shown << l->text();
        // Exactly one label may match: none means that the texts differ, and two that the pane
        // says it twice.
        EXPECT_EQ(shown.size(), 1) << language << ": the about card says " << SplashController::version().toStdString();
    }
}

// Two themes and two languages with five pictures each make twenty files, named by state, theme
// and language, such as update-available-dark-es.
TEST(UpdatePanel, Screenshots) {
    SigningKey key;
    FeedServer server;
    const UpdateInfo three = offer(std::vector<std::string>{"Reproducción sin pausas entre pistas de distinto formato.",
                                                            "El inspector muestra la ruta de la señal en directo.",
                                                            "Corrección: la cola se conserva al cambiar de salida."},
                                   48'200'000);
    UpdateInfo same = offer(std::nullopt, 1000);
    same.version = testSystem().version;
    same.build = testSystem().build;
    for (const bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            // Set again on every round, because the round before ended with the feed that is up to
            // date.
            server.putFeed(three, key);
            ScopedLanguage scoped(language);
            // Theme and palette are set before the view is built, so that its widgets take their
            // colours from the right theme from the start.
            Theme::setDark(dark);
            QApplication::setPalette(Theme::palette(dark));
            const QString suffix = QString("-%1-%2").arg(dark ? "dark" : "light", language);
            CheckerRig rig(key.publicKey(), server.url("/version.json"));
            UpdateView view(*rig.checker);
            rig.checker->checkNow();
            ASSERT_EQ(rig.settle(), Phase::Available);
            // The view is not shown, so it has to be resized by hand after each change of state,
            // or the picture would keep the previous state's size.
            view.adjustSize();
            saveScreenshot(view, "update-available" + suffix);
            server.putFeed(offer(std::vector<std::string>{"Reproducción sin pausas entre pistas de distinto formato."}, 48'200'000), key);
            rig.checker->checkNow();
            ASSERT_EQ(rig.settle(), Phase::Available);
            view.adjustSize();
            saveScreenshot(view, "update-one-note" + suffix);
            // Fails at once, as the rig has no installed bundle to replace, and so gives the
            // failure picture without a wait.
            click(view, "install");
            view.adjustSize();
            saveScreenshot(view, "update-failed" + suffix);
            server.putFeed(same, key);
            rig.checker->checkNow();
            ASSERT_EQ(rig.settle(), Phase::UpToDate);
            view.adjustSize();
            saveScreenshot(view, "update-up-to-date" + suffix);
            UpdateSettings pane(*rig.settings, testSystem(), {});
            // Unlike the views above, the pane gets a fixed size and is shown, so its events are
            // handled before the picture is taken.
            pane.resize(640, 380);
            pane.show();
            QApplication::processEvents();
            saveScreenshot(pane, "update-settings" + suffix);
        }
    // Theme and palette belong to the whole process and the last round left them light; without
    // this, tests that run later would inherit that.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}
