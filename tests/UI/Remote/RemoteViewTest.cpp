// The phone-remote window: what it shows for each state of the server, what
// its controls do, the countdown and when the window makes a new code, and
// its QR code read back by a real QR reader. Screenshots dark and light.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Remote/RemoteState.h"
#include "UI/Kit/Theme.h"
#include "UI/Remote/QRCodeView.h"
#include "UI/Remote/RemoteView.h"
#include "UI/Remote/RemoteViewText.h"
#include "support/Screenshot.h"
#include "support/Tools.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

using K = InternetStatus::Kind;
// Checks the text functions first, against a fixed clock, and then the window through a fixture.
// In the fixture a click travels from a control to a recorded callback, from there into the
// RemoteState for some callbacks, and back to the labels. The window reads time through a
// callback, so tests move the clock by hand and call tick() instead of waiting. State goes in
// before or after make(), but showing the window is a step of its own: it reads the addresses and
// can ask for a new code.
constexpr double kNow = 1'765'584'000;  // 2025-12-13 00:00 UTC

TEST(RemoteViewTextTest, CodeInTwoGroupsAndTheCountdown) {
    // Six characters are split in the middle, digits or not; other lengths come back unchanged.
    EXPECT_EQ(RemoteViewText::groupedCode("123456"), "123 456");
    EXPECT_EQ(RemoteViewText::groupedCode("------"), "--- ---");
    EXPECT_EQ(RemoteViewText::groupedCode("12345"), "12345");
    EXPECT_EQ(RemoteViewText::groupedCode(""), "");
    const struct {
        double left;
        const char* shown;
    } cases[] = {{0.9, "caducado"}, {0, "caducado"}, {-30, "caducado"}, {1, "caduca en 0:01"},
                 {61, "caduca en 1:01"}, {61.9, "caduca en 1:01"}, {600, "caduca en 10:00"}};
    // Fractions of a second are cut, not rounded: 0.9 left already counts as expired, and 61.9
    // reads as 61 seconds, 1:01.
    for (const auto& c : cases) EXPECT_EQ(RemoteViewText::countdown(kNow + c.left, kNow), c.shown) << c.left;
}

TEST(RemoteViewTextTest, StatusSymbolsAndTexts) {
    using T = RemoteViewText::Tint;
    const struct {
        K kind;
        const char* symbol;
        T tint;
    } icons[] = {{K::reachable, "checkmark.circle.fill", T::good}, {K::off, "circle", T::muted},
                 {K::starting, "hourglass", T::muted},             {K::cgnat, "exclamationmark.triangle.fill", T::warn},
                 {K::unreachable, "exclamationmark.triangle.fill", T::warn},
                 {K::error, "exclamationmark.triangle.fill", T::warn},
                 {K::noRouter, "exclamationmark.triangle.fill", T::warn}};
    // The detail is empty in each case, so symbol and tint must come from the kind alone.
    for (const auto& c : icons)
        EXPECT_EQ(RemoteViewText::statusIcon({c.kind, ""}), (RemoteViewText::Icon{c.symbol, c.tint})) << c.symbol;

    // The detail here is absent, not an empty string; the comparison covers both fields.
    EXPECT_EQ(RemoteViewText::statusText({K::off, ""}), (RemoteViewText::Status{"Desactivado", std::nullopt}));
    // For an error the message becomes the detail word for word, under a fixed title.
    const auto error = RemoteViewText::statusText({K::error, "bind: Address in use"});
    EXPECT_EQ(error.title, "No se pudo activar");
    EXPECT_EQ(error.detail, "bind: Address in use");
    EXPECT_NE(RemoteViewText::statusText({K::cgnat, "100.64.1.2"}).detail->find("informa de 100.64.1.2, que"),
              std::string::npos);
    EXPECT_NE(RemoteViewText::statusText({K::reachable, "203.0.113.5:47900"}).detail->find("Dirección pública 203.0.113.5:47900."),
              std::string::npos);
    // The port to open by hand is the listener's own, which moves up when the first is taken.
    EXPECT_NE(RemoteViewText::statusText({K::noRouter, ""}, 47903).detail->find("el puerto 47903 (TCP)"),
              std::string::npos);
}

TEST(RemoteViewTextTest, DeviceSymbolsAndDates) {
    using Kind = RemoteDevice::Kind;
    for (const auto& [kind, symbol] : std::vector<std::pair<Kind, std::string>>{
             {Kind::phone, "iphone"}, {Kind::tablet, "ipad"}, {Kind::browser, "laptopcomputer"},
             {Kind::computer, "desktopcomputer"}})
        EXPECT_EQ(RemoteViewText::deviceSymbol(kind), symbol) << symbol;

    EXPECT_EQ(RemoteViewText::relativeDate(kNow - 5 * 60, kNow, "es"), "hace 5 minutos");
    // Exactly one day back is named, not counted: 86400 seconds give "ayer" and not a number of
    // days.
    EXPECT_EQ(RemoteViewText::relativeDate(kNow - 86400, kNow, "es"), "ayer");
    EXPECT_EQ(RemoteViewText::relativeDate(kNow - 3 * 3600, kNow, "en"), "3 hours ago");
    EXPECT_EQ(RemoteViewText::relativeDate(kNow + 10, kNow, "en"), "now");  // a clock a little behind
    // Only the year is checked because the day depends on the time zone: midnight UTC on the 13th
    // is still the 12th in the Americas.
    EXPECT_NE(RemoteViewText::shortDateTime(kNow, "es").find("2025"), std::string::npos);
}

class RemoteViewTest : public ::testing::Test {
protected:
    // Builds the window over the current state. It is not done in a SetUp, so a test can first
    // fill in devices or drop the host name.
    void make() {
        RemoteView::Actions a;
        // Records the call and also applies it to the state, so the window sees its own switch
        // take effect.
        a.setEnabled = [this](bool on) {
            enabledCalls.push_back(on);
            state.setEnabled(on);
        };
        // Each rotation gives a different code, the first one 654322, valid for 600 seconds from
        // the fixture's clock.
        a.rotateCode = [this] {
            ++rotations;
            state.setCode(std::to_string(654321 + rotations), now + 600);
        };
        a.forget = [this](const std::string& id) { forgotten.push_back(id); };
        // Only records the call. A test that needs the section to change must call
        // state.setInternet itself.
        a.setInternet = [this](bool on) { internetCalls.push_back(on); };
        a.recheck = [this] { ++rechecks; };
        a.readAddresses = [this](RemoteState& s) {
            ++addressReads;
            s.setAddresses(host, ips);
        };
        // Reads the member on each call, so changing now in a test moves the window's clock too.
        a.now = [this] { return now; };
        a.tlsPort = [] { return 0; };
        view = std::make_unique<RemoteView>(state, std::move(a));
    }
    // Puts the remote in its working state, with a code that has 61 seconds left, so the countdown
    // starts at 1:01.
    void on(bool withPort = true) {
        state.setEnabled(true);
        if (withPort) state.setPort(47850);
        state.setCode("123456", now + 61);
    }
    // Searches for part of a text among the visible ones, so a hidden row counts as not shown.
    bool shows(const QString& text) {
        for (const QString& t : test::visibleTexts(view.get()))
            if (t.contains(text)) return true;
        return false;
    }
    void screenshots(const QString& name) {
        for (bool dark : {true, false}) {
            Theme::setDark(dark);
            QCoreApplication::sendPostedEvents();  // the layout requests of new rows
            view->resize(view->sizeHint());
            // Lays the window out at once; otherwise the picture could show the rows at their old
            // places.
            view->layout()->activate();
            test::saveScreenshot(*view, name + (dark ? "-dark" : "-light"));
        }
        // The theme is shared by the whole process, so it goes back to dark for the tests that
        // follow.
        Theme::setDark(true);
    }

    double now = kNow;
    RemoteState state{kNow};
    std::optional<std::string> host = "salon.local";
    // The order matters: the first address is the one the QR code must carry.
    std::vector<std::string> ips = {"192.168.1.20", "10.0.0.7"};
    // Declared after state, so it is destroyed before the state it was built on.
    std::unique_ptr<RemoteView> view;
    std::vector<bool> enabledCalls, internetCalls;
    std::vector<std::string> forgotten;
    int rotations = 0, rechecks = 0, addressReads = 0;
};

TEST_F(RemoteViewTest, OffShowsOnlyTheSwitchAndTheDevicesWhichCanStillBeForgotten) {
    // The last time in each entry is when the device was last seen: 300 seconds before the clock
    // reads as "visto hace 5 minutos".
    state.setDevices({{"aa", "iPhone de Ana", kNow - 86400 * 3, kNow - 300},
                      {"bb", "MacBook", kNow - 86400, kNow - 86400, RemoteDevice::Kind::browser}});
    state.setInternet(true, {K::reachable, "203.0.113.5:47900"}, "id");
    make();
    view->show();
    EXPECT_FALSE(view->enabledSwitch()->isChecked());
    EXPECT_TRUE(shows("Mando del iPhone"));
    EXPECT_TRUE(shows("Dispositivos emparejados"));
    EXPECT_TRUE(shows("iPhone de Ana"));
    EXPECT_TRUE(shows("visto hace 5 minutos"));
    EXPECT_FALSE(shows("Arrancando"));
    EXPECT_FALSE(shows("Escribe este código"));
    EXPECT_FALSE(shows("Fuera de casa"));  // hidden with the remote off, even while outside access is on
    // Showing the window while the remote is off asks for no code.
    EXPECT_EQ(rotations, 0);
    screenshots("remote-window-off");

    ASSERT_EQ(view->forgetButtons().size(), 2);
    // The buttons follow the order of the devices, so the second one must forget "bb".
    QTest::mouseClick(view->forgetButtons()[1], Qt::LeftButton);
    EXPECT_EQ(forgotten, (std::vector<std::string>{"bb"}));

    QTest::mouseClick(view->enabledSwitch(), Qt::LeftButton);
    // Exactly one call: the callback changes the state, and the switch following that state must
    // not call it again.
    EXPECT_EQ(enabledCalls, (std::vector<bool>{true}));
    EXPECT_TRUE(shows("Arrancando…"));  // on, but no port yet
    EXPECT_TRUE(shows("Fuera de casa"));
}

// Each device shows as the kind it told when it paired, whatever its name.
TEST_F(RemoteViewTest, EachDeviceShowsAsTheKindItToldAtPairing) {
    using Kind = RemoteDevice::Kind;
    // Names and kinds disagree on purpose: a row that guessed from the name would show the wrong
    // symbol.
    state.setDevices({{"aa", "Mac phone", kNow, kNow, Kind::phone},
                      {"bb", "iPhone", kNow, kNow, Kind::computer},
                      {"cc", "MacBook", kNow, kNow, Kind::tablet},
                      {"dd", "iPad", kNow, kNow, Kind::browser}});
    make();
    view->show();
    // The symbol's label is found by its object name, which is the name of the symbol.
    for (const char* symbol : {"iphone", "desktopcomputer", "ipad", "laptopcomputer"})
        EXPECT_EQ(view->findChildren<QLabel*>(QString::fromLatin1(symbol)).size(), 1) << symbol;
    screenshots("remote-window-device-kinds");
}

TEST_F(RemoteViewTest, OnShowsTheAddressesTheCodeAndItsCountdown) {
    make();
    on();
    view->show();
    EXPECT_EQ(addressReads, 1);
    EXPECT_TRUE(view->enabledSwitch()->isChecked());
    EXPECT_TRUE(shows("http://salon.local:47850"));
    EXPECT_TRUE(shows("http://192.168.1.20:47850"));
    EXPECT_TRUE(shows("http://10.0.0.7:47850"));
    EXPECT_EQ(view->codeLabel()->text(), QStringLiteral("123 456"));
    EXPECT_EQ(view->countdownLabel()->text(), QStringLiteral("caduca en 1:01"));
    EXPECT_TRUE(shows("Ninguno todavía."));
    EXPECT_EQ(view->qrCode()->text(), "http://192.168.1.20:47850");  // an address a phone opens without mDNS
    screenshots("remote-window-on");

    // One second off the 61 leaves 60, which must read as 1:00 and not 0:60.
    now += 1;
    view->tick();
    EXPECT_EQ(view->countdownLabel()->text(), QStringLiteral("caduca en 1:00"));
    QTest::mouseClick(view->newCodeButton(), Qt::LeftButton);
    EXPECT_EQ(rotations, 1);
    // 654321 plus one rotation. Both labels follow the state at once, with no tick in between.
    EXPECT_EQ(view->codeLabel()->text(), QStringLiteral("654 322"));
    EXPECT_EQ(view->countdownLabel()->text(), QStringLiteral("caduca en 10:00"));
}

TEST_F(RemoteViewTest, AnExpiredCodeIsReplacedOnlyWhileOnAndOneUsedUpWaitsForTheUser) {
    make();
    on();
    view->show();
    // The code had 61 seconds, so 62 puts it one second past its end.
    now += 62;  // ran out of time: the next tick replaces it
    view->tick();
    EXPECT_EQ(rotations, 1);
    // The replacement is good for 600 seconds, so a second tick has nothing to do.
    view->tick();
    EXPECT_EQ(rotations, 1);

    // Used by a pairing, or ended by wrong guesses: the window shows it dead
    // and leaves it so until the user asks for a new one or opens the window again.
    state.setCode(RemoteState::kNoCode, now);
    // This code is past its end too, but kNoCode sets it apart from one that merely ran out, and
    // tick() leaves it alone.
    now += 5;
    view->tick();
    EXPECT_EQ(rotations, 1);
    EXPECT_EQ(view->codeLabel()->text(), QStringLiteral("--- ---"));
    EXPECT_EQ(view->countdownLabel()->text(), QStringLiteral("caducado"));
    view->hide();
    view->show();
    EXPECT_EQ(rotations, 2);
    EXPECT_EQ(addressReads, 2);

    // Off: nothing is rotated.
    state.setEnabled(false);
    // Longer than the 600 seconds a code lasts, so only the remote being off holds back a new one.
    now += 700;
    view->tick();
    view->hide();
    view->show();
    EXPECT_EQ(rotations, 2);
}

// No code could be made: the window says why pairing is shut instead of a
// countdown, and shows the next code as usual once there is one.
TEST_F(RemoteViewTest, WithoutACodeTheWindowSaysWhy) {
    make();
    on();
    // The last argument marks that making the code failed, which a used-up code does not carry.
    state.setCode(RemoteState::kNoCode, now, true);
    view->show();
    // Opening the window did not ask for another code, or the label would read 654 322.
    EXPECT_EQ(view->codeLabel()->text(), QStringLiteral("--- ---"));
    EXPECT_TRUE(view->codeFailedLabel()->isVisible());
    EXPECT_FALSE(view->countdownLabel()->isVisible());
    EXPECT_TRUE(shows(QStringLiteral("el sistema no da números aleatorios")));
    screenshots("remote-window-no-code");
    // Setting a code without the failure mark clears it, and the two labels swap places without a
    // tick.
    state.setCode("246810", now + 600);
    EXPECT_FALSE(view->codeFailedLabel()->isVisible());
    EXPECT_TRUE(view->countdownLabel()->isVisible());
    EXPECT_EQ(view->codeLabel()->text(), QStringLiteral("246 810"));
}

TEST_F(RemoteViewTest, TheTimerRunsOnlyWhileTheWindowIsShown) {
    make();
    EXPECT_FALSE(view->timer()->isActive());
    view->show();
    EXPECT_TRUE(view->timer()->isActive());
    EXPECT_EQ(view->timer()->interval(), 1000);
    view->hide();
    EXPECT_FALSE(view->timer()->isActive());
}

TEST_F(RemoteViewTest, OutsideAccessSectionFollowsItsSwitchAndStatus) {
    make();
    on();
    view->show();
    EXPECT_FALSE(view->internetSwitch()->isChecked());
    // isVisibleTo asks whether the button would show with its window, so the answer rests on the
    // section's own state.
    EXPECT_FALSE(view->recheckButton()->isVisibleTo(view.get()));
    QTest::mouseClick(view->internetSwitch(), Qt::LeftButton);
    EXPECT_EQ(internetCalls, (std::vector<bool>{true}));

    // The click only recorded the call, so the status that follows it is set here by hand.
    state.setInternet(true, {K::error, "No route to host"}, "");
    EXPECT_TRUE(view->recheckButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(shows("No se pudo activar"));
    EXPECT_TRUE(shows("No route to host"));
    screenshots("remote-window-outside-error");
    QTest::mouseClick(view->recheckButton(), Qt::LeftButton);
    EXPECT_EQ(rechecks, 1);

    state.setInternet(true, {K::off, ""}, "");  // the row shows whatever the status while on
    EXPECT_TRUE(shows("Desactivado"));
    // Outside access is still on in the state, but turning the remote off hides its whole section.
    state.setEnabled(false);
    EXPECT_FALSE(shows("Fuera de casa"));
}

// A real reader decodes the code the window draws, and finds the first address.
TEST_F(RemoteViewTest, TheQRCodeReadsAsTheFirstAddress) {
    host.reset();
    make();
    on();
    view->show();
    QRCodeView* qr = view->qrCode();
    ASSERT_FALSE(qr->code().isNull());
    QImage drawn = qr->grab().toImage();
    // A reader wants a wider quiet zone than the window's white card gives.
    QImage page(drawn.size() + QSize(64, 64), QImage::Format_RGB32);
    page.fill(Qt::white);
    // The margin is 32 pixels on each side, 64 in all. The painter is a temporary that ends with
    // this statement, so drawing is finished before the page is saved.
    QPainter(&page).drawImage(32, 32, drawn);
    QTemporaryDir dir;
    const QString file = dir.filePath("qr.png");
    ASSERT_TRUE(page.save(file));
    // --raw leaves out the symbol type before the data and -q the summary, so the output is the
    // text itself.
    const test::ToolResult read = test::runTool("zbarimg", {"--raw", "-q", file.toStdString()}, 30);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // zbarimg ends each symbol with a line break, so an exact match also means that a single code
    // was found.
    EXPECT_EQ(read.out, "http://192.168.1.20:47850\n");
}

TEST(QRCodeViewTest, ImageHasOnePixelPerModuleAndAQuietZone) {
    const QImage image = QRCodeView::image("http://192.168.1.20:47850");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    // A QR code is 21 modules wide plus four for each further version, and the border adds one
    // pixel on each side. A code of 29 modules gives 31 pixels, and 31 - 2 - 21 = 8 divides by
    // four.
    EXPECT_EQ((image.width() - 2 - 21) % 4, 0);  // versions grow by four modules
    for (int i = 0; i < image.width(); ++i) EXPECT_EQ(qGray(image.pixel(i, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(1, 1)), 0);  // a finder pattern's corner
    EXPECT_TRUE(QRCodeView::image("").isNull());
}

}  // namespace
}  // namespace quavel
