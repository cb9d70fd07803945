/*
 * Drives the error card, the unavailable-folders banner and the first-run screen with a
 * harness-run player and a fake library, then reads back their texts, geometry and visibility.
 * Errors enter through setLastError or as a CoreStatus passed to the harness's tick. Folder states
 * are set on the fake before a banner is built, or announced with publish once it exists. Where a
 * result depends on layout or on a palette change, the event loop runs before it is read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Player/PlayerHarness.h"
#include "ShellFakes.h"
#include "UI/Kit/Look.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ErrorBanner.h"
#include "UI/Shell/FoldersBanner.h"
#include "UI/Shell/OnboardingView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Members are built in the order written and destroyed in reverse: the language is set before any
// widget exists, and the player and the window outlive the banner that uses them. Keep this order
// when adding members.
class ErrorBannerTest : public ::testing::Test {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    Player& player = harness.start();
    QWidget window;
    // A member that is also a child of window. Being declared last, it is destroyed first and
    // leaves its parent by itself; declared before window, it would be deleted by the window as a
    // child and then destroyed again as a member.
    ErrorBanner banner{player, &window};
};

TEST_F(ErrorBannerTest, NoErrorTakesNoSpace) {
    window.resize(900, 400);
    window.show();
    // The window is shown first because a child of a hidden window is never visible, and the check
    // would then pass whatever the banner did.
    EXPECT_FALSE(banner.isVisible());
    EXPECT_FALSE(banner.shownText());
}

// The card shows what the player tells for as long as it tells it: no time
// ends it (before, the card ended an error, and a wait, 8 s after it came).
// An error has a close button that dismisses it; a wait has none, and its
// end is the output's.
TEST_F(ErrorBannerTest, TheCardShowsWhatThePlayerTellsForAsLongAsItTellsIt) {
    window.resize(900, 300);
    window.show();
    auto* closeButton = banner.findChild<QWidget*>("errorBannerClose");
    ASSERT_NE(closeButton, nullptr);
    player.setLastError("Sin salida");
    // Sixty seconds on the harness's clock, with no real wait.
    harness.clock.advance(60);
    QApplication::processEvents();
    EXPECT_EQ(banner.messageText(), "Sin salida");
    EXPECT_TRUE(banner.isVisible());
    EXPECT_TRUE(closeButton->isVisible());
    // Dismissal goes through the player: close clears lastError, and the card is already hidden
    // when the call returns, with no event loop run in between.
    banner.close();
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(banner.isHidden());

    // The wait arrives as a status of the core, not through setLastError. Its serial is 1 while it
    // lasts and 2 when it ends; the tick repeated a minute later with serial 1 must leave the card
    // up.
    CoreStatus waits = test::PlayerHarness::playing(0, 3);
    waits.error = "La salida «DAC» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";
    waits.errorSerial = 1;
    waits.awaitingDevice = true;
    harness.tick(waits);
    harness.clock.advance(60);
    harness.tick(waits);
    QApplication::processEvents();
    EXPECT_EQ(banner.messageText().toStdString(), *waits.error);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_FALSE(closeButton->isVisible());
    test::saveScreenshot(window, "error_banner_wait");
    waits.error.reset();
    waits.errorSerial = 2;
    waits.awaitingDevice = false;
    harness.tick(waits);
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(ErrorBannerTest, CardIsAsWideAsAllowedAndCentred) {
    for (int width : {1200, 500}) {
        window.resize(width, 400);
        player.setLastError("Corto");
        // The window is not shown during this loop, so place is called by hand with the rectangle
        // the card has to fit. In a window narrower than kMaxWidth the card takes the full width
        // and x is 0; otherwise the spare width is halved, rounding down.
        banner.place(window.rect());
        EXPECT_EQ(banner.width(), std::min(width, ErrorBanner::kMaxWidth));
        EXPECT_EQ(banner.x(), (width - banner.width()) / 2);
        EXPECT_EQ(banner.y(), ErrorBanner::kTopGap);
        EXPECT_EQ(banner.messageText(), "Corto");
        player.setLastError(std::nullopt);
    }
    window.resize(900, 300);
    window.show();
    // The close button sits at the card's trailing edge.
    player.setLastError("Corto");
    QApplication::processEvents();
    auto* closeButton = banner.findChild<QWidget*>("errorBannerClose");
    ASSERT_NE(closeButton, nullptr);
    // The button must end less than 30 px from the card's right edge: in a card 600 px wide,
    // right() has to be 571 or more.
    EXPECT_GT(closeButton->geometry().right(), banner.width() - 30);
    EXPECT_FALSE(test::saveScreenshot(window, "error_banner").isEmpty());
}

// The card is as tall as its text: every line of the message and of the
// detail is drawn whole inside it, however many lines the text takes.
TEST_F(ErrorBannerTest, TheCardWrapsToItsWholeText) {
    struct Case {
        const char* language;
        std::string message;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"en", "The output «USB Audio DAC (hw:CARD=D90,DEV=0)» takes no audio: choose another output in Signal Path ▸ Output",
         "snd_pcm_writei: Broken pipe"},
        {"es", "La salida «USB Audio DAC (hw:CARD=D90,DEV=0)» no recibe audio: elige otra salida en Ruta de señal ▸ Salida",
         ""},
        {"en", "Could not connect to Kitchen speaker (Chromecast): its certificate has changed since the first "
               "connection; it may be another device. If it is yours, choose “Trust the new certificate” from the "
               "output button of the full player (View ▸ Full Player)", ""},
        {"es", "No se pudo conectar con Altavoz de la cocina (Chromecast): su certificado ha cambiado desde la primera "
               "conexión; puede ser otro aparato. Si es el tuyo, elige «Confiar en el certificado nuevo» en el botón de "
               "salida del reproductor completo (Ver ▸ Reproductor completo)", ""},
        {"es", "El dispositivo de salida «USB DAC» se ha desconectado durante la reproducción. Quavel ha pasado a la "
               "salida del sistema y seguirá en ella hasta que el dispositivo vuelva. Este texto es largo a propósito.",
         "una línea de detalle del sistema, también larga, que no debe quedar cortada por el borde de la tarjeta"},
    };
    // Runs on across both widths, so the five cases give shots 0 to 4 at 1366 px and 5 to 9 at 560
    // px, and none overwrites another.
    int shot = 0;
    for (int width : {1366, 560}) {
        for (const Case& c : cases) {
            test::ScopedLanguage language(c.language);
            window.resize(width, 500);
            window.show();
            // The newline is added only with a detail, since the card splits the text there: what
            // comes before it is the message, the rest is the detail.
            player.setLastError(c.message + (c.detail.empty() ? "" : "\n" + c.detail));
            QApplication::processEvents();
            EXPECT_EQ(banner.messageText().toStdString(), c.message);
            EXPECT_EQ(banner.detailText().toStdString(), c.detail);
            for (QLabel* label : banner.findChildren<QLabel*>()) {
                // A label with nothing to show, such as the detail of a one-line error, has no
                // size worth checking.
                if (label->isHidden() || label->text().isEmpty()) continue;
                // Tall enough for its wrapped lines, and inside the card.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                // geometry() is in the coordinates of the label's parent, so this comparison holds
                // only for labels that are direct children of the card.
                EXPECT_TRUE(banner.rect().contains(label->geometry())) << label->text().toStdString();
            }
            test::saveScreenshot(window, QStringLiteral("error_banner_wrapped_%1").arg(shot++));
            player.setLastError(std::nullopt);
        }
    }
}

TEST_F(ErrorBannerTest, WhatFollowsTheFirstLineIsShownAsADetail) {
    window.resize(900, 300);
    window.show();
    player.setLastError("No se puede abrir la salida «default»: elige otra salida en Ruta de señal ▸ Salida\n"
                        "snd_pcm_open: No such file or directory");
    QApplication::processEvents();
    EXPECT_EQ(banner.messageText(), "No se puede abrir la salida «default»: elige otra salida en Ruta de señal ▸ Salida");
    EXPECT_EQ(banner.detailText(), "snd_pcm_open: No such file or directory");
    test::saveScreenshot(window, "error_banner_detail");
    // An error of a single line after one of two lines: the old detail has to go, not stay under
    // the new message.
    player.setLastError("Sin salida");
    QApplication::processEvents();
    EXPECT_EQ(banner.detailText(), "");
}

// The banners and the first-run screen, built in one appearance, write in the
// other's colours when it changes, as the window behind them does.
TEST_F(ErrorBannerTest, BannersAndTheFirstRunScreenFollowAChangeOfAppearance) {
    // Theme's own flag and the application's palette are switched together, as the widgets'
    // colours may come from either.
    const auto appear = [](bool dark) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
    };
    test::FakeShellLibrary library;
    library.unavailable = {"/media/disk/FLAC"};
    // Both directions are tried: built dark and switched to light, then built light and switched
    // to dark.
    for (const bool built : {true, false}) {
        appear(built);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        // These three are on the heap because host owns them and deletes them at the end of each
        // pass; library and player are declared outside the loop and outlive them.
        auto* error = new ErrorBanner(player, &host);
        auto* folders = new FoldersBanner(library, &host);
        auto* first = new OnboardingView(library, &player, {}, &host);
        column->addWidget(error);
        column->addWidget(folders);
        column->addWidget(first);
        host.show();
        player.setLastError("No se puede abrir la salida\nsnd_pcm_open: No such file or directory");
        QApplication::processEvents();
        appear(!built);
        QApplication::processEvents();  // the application's palette reaches the widgets
        const std::string when = built ? ", built dark" : ", built light";
        // The look expected is !built, the one switched to, and not the one the widgets were
        // created in.
        for (QWidget* part : std::initializer_list<QWidget*>{error, folders, first})
            test::expectTextsInLook(*part, !built, part->metaObject()->className() + when);
        player.setLastError(std::nullopt);
    }
    // Theme and palette belong to the whole process, so the case states the appearance it leaves
    // behind instead of relying on the last pass.
    appear(true);
}

TEST(FoldersBannerTest, TitleNamesOneFolderOrCountsSeveral) {
    test::ScopedLanguage spanish("es");
    struct Case {
        std::set<std::string> folders;
        QString title;
    };
    // One folder is named by the last part of its path, with or without a slash at the end;
    // several are only counted, so three paths give «3 carpetas».
    const Case cases[] = {
        {{"/media/disk/FLAC"}, "La carpeta «FLAC» no está disponible"},
        {{"/media/disk/FLAC/"}, "La carpeta «FLAC» no está disponible"},
        {{"/a", "/b", "/c"}, "3 carpetas no están disponibles"},
    };
    for (const Case& c : cases) {
        test::FakeShellLibrary library;
        library.unavailable = c.folders;
        FoldersBanner banner(library);
        EXPECT_EQ(banner.title(), c.title);
    }
    test::FakeShellLibrary library;
    FoldersBanner banner(library);
    EXPECT_TRUE(banner.isHidden());
}

TEST(FoldersBannerTest, ScanDisablesReconnectAndShowsTheSpinner) {
    test::ScopedLanguage spanish("es");
    test::FakeShellLibrary library;
    library.unavailable = {"/media/nas/Jazz"};
    FoldersBanner banner(library);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Adding the banner to the window's layout makes it a child of the window, although it lives
    // on the stack.
    column->addWidget(&banner);
    column->addStretch();
    window.resize(800, 200);
    window.show();
    EXPECT_TRUE(banner.reconnectEnabled());
    EXPECT_FALSE(banner.spinning());
    // The fake only counts the request; the scan that would follow is played by hand below with
    // scanning and publish.
    banner.reconnect();
    EXPECT_EQ(library.reconnects, 1);
    library.scanning = true;
    library.publish();
    EXPECT_FALSE(banner.reconnectEnabled());
    EXPECT_TRUE(banner.spinning());
    EXPECT_FALSE(test::saveScreenshot(window, "folders_banner_scanning").isEmpty());
    library.scanning = false;
    library.unavailable.clear();
    library.publish();
    EXPECT_TRUE(banner.reconnectEnabled());
    EXPECT_TRUE(banner.isHidden());
    column->removeWidget(&banner);
    // The window is declared after the banner and so destroyed first. Without this it would delete
    // a banner that still belongs to the stack.
    banner.setParent(nullptr);
}

TEST(OnboardingViewTest, OutputLineOnlyWithAKnownDevice) {
    test::ScopedLanguage spanish("es");
    test::FakeShellLibrary library;
    OnboardingView alone(library, nullptr, {});
    EXPECT_EQ(alone.outputText(), "");
    test::PlayerHarness harness;
    // Added before start, so that the player has a current device by the time the view is built.
    harness.backend.add(test::device("usb", "USB DAC"));
    Player& player = harness.start();
    OnboardingView view(library, &player, {});
    ASSERT_TRUE(player.currentDevice());
    // The transport is read from the player, so the test fixes the form of the line and not the
    // name of the harness's transport.
    EXPECT_EQ(view.outputText(),
              QString::fromStdString("Salida: USB DAC · " + player.currentDevice()->transport));
}

}  // namespace
}  // namespace quavel
