/*
 * Runs the floating cassette window: makes it when it is first shown, places it, sets its stacking
 * level, and fades it while the program is in the background. The choices live in the settings,
 * which the methods read back when needed rather than keeping copies. A player must be set before
 * show() does anything. Once the window exists, an event filter stores its moves and resizes, and
 * changes that bear on dimming pass through refreshDim().
 */
#include "UI/Meters/CassetteWidgetController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Meters/CassetteFace.h"
#include "UI/Meters/CassetteWidgetView.h"
#include "UI/Meters/MeterKeys.h"

namespace quavel {

namespace {
int heightFor(double width) { return int(std::lround(width * CassetteFace::kHeightPerWidth)); }
}  // namespace

CassetteWidgetController& CassetteWidgetController::shared() {
    // Never deleted, so its destructor does not run at exit, when the application object may
    // already be gone.
    static auto* controller = new CassetteWidgetController();
    return *controller;
}

CassetteWidgetController::CassetteWidgetController(Settings* settings, FrameClock* clock, Foreground foreground,
                                                   QObject* parent)
    : QObject(parent),
      settings_(settings ? *settings : Settings::shared()),
      clock_(clock),
      foreground_(foreground ? std::move(foreground) : Foreground([] {
          return QGuiApplication::applicationState() == Qt::ApplicationActive;
      })) {}

// The fade animation is the view's child and goes with it.
CassetteWidgetController::~CassetteWidgetController() { delete view_; }

QWidget* CassetteWidgetController::panel() const { return view_; }

Player* CassetteWidgetController::player() const { return player_.data(); }

void CassetteWidgetController::setPlayer(Player* player) { player_ = player; }

// Reopens the window if it was showing when last stored. A view that already exists is left as it
// is, even when hidden.
void CassetteWidgetController::attach(Player& player) {
    player_ = &player;
    if (MeterKeys::cassetteShown.read(settings_) && !view_) show();
}

double CassetteWidgetController::storedWidth() const {
    const auto w = MeterKeys::cassetteWidth.stored(settings_);
    // A damaged setting (not a number, infinite) opens at the default width.
    if (!w || !std::isfinite(*w)) return MeterKeys::cassetteWidth.fallback;
    return std::max(*w, kMinWidth);
}

void CassetteWidgetController::makePanel() {
    view_ = new CassetteWidgetView(*this, player_.data(), clock_);
    view_->setAttribute(Qt::WA_ShowWithoutActivating);
    view_->setAttribute(Qt::WA_TranslucentBackground);
    view_->setMinimumSize(int(kMinWidth), heightFor(kMinWidth));
    // The view is not visible yet, so this sets the flags without showing it.
    applyLevel();
    const double w = storedWidth();
    QRect frame(0, 0, int(std::lround(w)), heightFor(w));
    bool restored = false;
    if (auto saved = MeterKeys::cassetteFrame.stored(settings_); saved && saved->is_array() && saved->size() == 4) {
        const auto& a = *saved;
        // Anything but four numbers is passed over, and the default place below is used.
        if (a[0].is_number() && a[1].is_number() && a[2].is_number() && a[3].is_number()) {
            const QRect r(a[0].get<int>(), a[1].get<int>(), a[2].get<int>(), a[3].get<int>());
            // Only a frame that still lies on a screen comes back, and all of it on that screen.
            restored = r.width() >= kMinWidth && WindowFit::restore(view_, r);
        }
    }
    if (!restored) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect visible = screen->availableGeometry();
            // QRect::right() is the last column inside, one less than the edge: 1919 on a screen
            // 1920 wide from 0. Hence the + 1.
            frame.moveTopLeft({visible.right() + 1 - frame.width() - kMargin, visible.top() + kMargin});
        }
        view_->setGeometry(frame);
    }
    // Installed after the window is placed, so that placing it does not write the settings it was
    // read from.
    view_->installEventFilter(this);
    fade_ = new QPropertyAnimation(view_, "windowOpacity", view_);
    fade_->setDuration(kFadeMs);
}

void CassetteWidgetController::applyLevel() {
    if (!view_) return;
    const bool wasVisible = view_->isVisible();
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    flags |= onTop() ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    // Changing the flags takes the window off screen; it comes back where it was.
    const QRect frame = view_->geometry();
    view_->setWindowFlags(flags);
    view_->setGeometry(frame);
    // Only a window that was showing comes back; a hidden one stays hidden.
    if (wasVisible) view_->show();
}

void CassetteWidgetController::show() {
    // Without a player nothing opens and the stored choice stays as it was.
    if (!player_) return;
    if (!view_) makePanel();
    view_->show();
    view_->raise();
    MeterKeys::cassetteShown.write(settings_, true);
    // Connects once, however often the window is hidden and shown.
    if (!observing_) {
        observing_ = true;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this, [this] { refreshDim(); });
    }
    refreshDim();
}

void CassetteWidgetController::hide() {
    if (view_) view_->hide();
    MeterKeys::cassetteShown.write(settings_, false);
}

bool CassetteWidgetController::visible() const { return view_ && view_->isVisible(); }

void CassetteWidgetController::toggle() {
    if (visible()) hide();
    else show();
}

void CassetteWidgetController::applyWidth(double width) {
    if (!view_) return;
    const QRect f = view_->geometry();
    view_->setGeometry(f.left(), f.top(), int(std::lround(width)), heightFor(width));
    // Written here because the event filter ignores a hidden window.
    MeterKeys::cassetteWidth.write(settings_, width);
}

QRect CassetteWidgetController::gripResize(const QRect& start, QPoint delta) {
    const double dx = delta.x();
    const double dy = delta.y() / CassetteFace::kHeightPerWidth;
    // The vertical drag is turned into width and the larger of the two wins. From a width of 400,
    // a drag of (30, 50) counts as 78.7 and gives 479 × 304, if within the limits. To shrink, both
    // directions must be negative.
    const double w = std::clamp(start.width() + std::max(dx, dy), kMinWidth, kMaxGripWidth);
    return {start.left(), start.top(), int(std::lround(w)), heightFor(w)};
}

bool CassetteWidgetController::onTop() const { return MeterKeys::cassetteOnTop.read(settings_); }

void CassetteWidgetController::setOnTop(bool on) {
    // Stored first, because applyLevel() and refreshDim() read the setting back.
    MeterKeys::cassetteOnTop.write(settings_, on);
    applyLevel();
    refreshDim();
}

bool CassetteWidgetController::dimsWhenBusy() const {
    return MeterKeys::cassetteDims.read(settings_);
}

void CassetteWidgetController::setDimsWhenBusy(bool on) {
    MeterKeys::cassetteDims.write(settings_, on);
    refreshDim();
}

void CassetteWidgetController::setHovering(bool hovering) {
    hovering_ = hovering;
    refreshDim();
}

void CassetteWidgetController::refreshDim() {
    // Dims only while the option is on, the program is not in front, the pointer is not over the
    // window and the window is not kept on top.
    const bool dim = dimsWhenBusy() && !foreground_() && !hovering_ && !onTop();
    if (dim == dimmed_) return;
    dimmed_ = dim;
    emit dimmedChanged(dim);
    // Before the window is made there is nothing to fade, but the state is still kept and
    // announced.
    if (!fade_) return;
    fade_->stop();
    // Starts from the present opacity, so a fade reversed halfway goes on without a jump.
    fade_->setStartValue(view_->windowOpacity());
    fade_->setEndValue(dim ? kDimmedOpacity : 1.0);
    fade_->start();
}

void CassetteWidgetController::openMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Takes the first top-level widget whose object name begins with "main"; if none does,
        // nothing happens.
        if (!w->objectName().startsWith(QLatin1String("main"))) continue;
        w->showNormal();
        w->raise();
        w->activateWindow();
        return;
    }
}

void CassetteWidgetController::rememberFrame() {
    const QRect r = view_->geometry();
    // makePanel() reads the four numbers back in this order.
    MeterKeys::cassetteFrame.write(settings_, Json::array({r.x(), r.y(), r.width(), r.height()}));
}

bool CassetteWidgetController::eventFilter(QObject* watched, QEvent* event) {
    // Geometry set while the window is hidden, as when applyLevel() changes its flags, is not
    // stored. The event is passed on to the view in any case.
    if (watched == view_ && view_->isVisible()) {
        if (event->type() == QEvent::Resize) {
            MeterKeys::cassetteWidth.write(settings_, double(view_->width()));
            rememberFrame();
        } else if (event->type() == QEvent::Move) {
            rememberFrame();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quavel
