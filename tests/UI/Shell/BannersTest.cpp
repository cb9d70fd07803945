#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Player/PlayerHarness.h"
#include "ShellFakes.h"
#include "UI/Shell/ErrorBanner.h"
#include "UI/Shell/FoldersBanner.h"
#include "UI/Shell/OnboardingView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

class ErrorBannerTest : public ::testing::Test {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    Player& player = harness.start();
    QWidget window;
    ErrorBanner banner{player, harness.clock, &window};

    void wait(double seconds) {
        harness.clock.advance(seconds);
        banner.hideIfDue();
    }
};

TEST_F(ErrorBannerTest, NoErrorTakesNoSpace) {
    window.resize(900, 400);
    window.show();
    EXPECT_FALSE(banner.isVisible());
    EXPECT_FALSE(banner.shownText());
}

TEST_F(ErrorBannerTest, AnErrorLeftAloneGoesAfterEightSeconds) {
    player.setLastError("Sin salida");
    EXPECT_EQ(banner.messageText(), "Sin salida");
    wait(7.9);
    EXPECT_EQ(player.lastError(), "Sin salida");
    wait(0.1);
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(ErrorBannerTest, SameTextDoesNotRestartNewTextDoes) {
    player.setLastError("A");
    wait(5);
    player.setLastError("A");
    wait(3);
    EXPECT_FALSE(player.lastError());  // 8 s after it first appeared

    player.setLastError("B");
    wait(5);
    player.setLastError("C");
    wait(5);
    EXPECT_EQ(player.lastError(), "C");  // the wait for B did not remove C
    wait(3);
    EXPECT_FALSE(player.lastError());
}

TEST_F(ErrorBannerTest, CloseRemovesAtOnceAndThePendingWaitDoesNothing) {
    player.setLastError("A");
    banner.close();
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(banner.isHidden());
    wait(4);
    player.setLastError("B");
    wait(4.5);
    EXPECT_EQ(player.lastError(), "B");  // the old 8 s did not take B away
}

TEST_F(ErrorBannerTest, CardIsAsWideAsAllowedAndCentred) {
    for (int width : {1200, 500}) {
        window.resize(width, 400);
        player.setLastError("Corto");
        banner.place(window.rect());
        EXPECT_EQ(banner.width(), std::min(width, ErrorBanner::kMaxWidth));
        EXPECT_EQ(banner.x(), (width - banner.width()) / 2);
        EXPECT_EQ(banner.y(), ErrorBanner::kTopGap);
        EXPECT_EQ(banner.messageText(), "Corto");
        player.setLastError(std::nullopt);
    }
    window.resize(900, 300);
    window.show();
    player.setLastError(
        "El dispositivo de salida «USB DAC» se ha desconectado durante la reproducción. Quavel ha pasado a la salida "
        "del sistema y seguirá en ella hasta que el dispositivo vuelva. Este texto es largo a propósito para ver el "
        "corte a dos líneas.");
    QApplication::processEvents();
    EXPECT_LE(banner.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) ? banner.height() : 0, 80);
    // Cut to two lines, the second ending in an ellipsis; nothing half drawn.
    const QString drawn = banner.messageText();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith("El dispositivo de salida"));
    QLabel* message = nullptr;
    for (QLabel* l : banner.findChildren<QLabel*>())
        if (l->text() == drawn) message = l;
    ASSERT_NE(message, nullptr);
    const QFontMetrics metrics(message->font());
    const int lines =
        metrics.boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap, drawn).height() /
        metrics.lineSpacing();
    EXPECT_EQ(lines, 2);
    // The close button sits at the card's trailing edge.
    auto* closeButton = banner.findChild<QWidget*>("errorBannerClose");
    ASSERT_NE(closeButton, nullptr);
    EXPECT_GT(closeButton->geometry().right(), banner.width() - 30);
    EXPECT_FALSE(test::saveScreenshot(window, "error_banner").isEmpty());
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
    player.setLastError("Sin salida");
    QApplication::processEvents();
    EXPECT_EQ(banner.detailText(), "");
}

TEST(FoldersBannerTest, TitleNamesOneFolderOrCountsSeveral) {
    test::ScopedLanguage spanish("es");
    struct Case {
        std::set<std::string> folders;
        QString title;
    };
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
    column->addWidget(&banner);
    column->addStretch();
    window.resize(800, 200);
    window.show();
    EXPECT_TRUE(banner.reconnectEnabled());
    EXPECT_FALSE(banner.spinning());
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
    banner.setParent(nullptr);
}

TEST(OnboardingViewTest, OutputLineOnlyWithAKnownDevice) {
    test::ScopedLanguage spanish("es");
    test::FakeShellLibrary library;
    OnboardingView alone(library, nullptr, {});
    EXPECT_EQ(alone.outputText(), "");
    test::PlayerHarness harness;
    harness.backend.add(test::device("usb", "USB DAC"));
    Player& player = harness.start();
    OnboardingView view(library, &player, {});
    ASSERT_TRUE(player.currentDevice());
    EXPECT_EQ(view.outputText(),
              QString::fromStdString("Salida: USB DAC · " + player.currentDevice()->transport));
}

}  // namespace
}  // namespace quavel
