/*
 * Draws the cassette and turns mouse input into calls on the controller and the player. While the
 * view is on screen the ticker calls advance(), which updates the reels and the saturation and
 * asks for a repaint; paintEvent() then draws the state left there without changing it. The label
 * travels apart from the frames: player signals rewrite its texts in the same face_, whose reel
 * fields belong to advance(). The player is held weakly and checked before use, while the
 * controller is a plain reference and must outlive the view.
 */
#include "UI/Meters/CassetteWidgetView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Meters/CassetteWidgetController.h"
#include "UI/Meters/OnScreen.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

CassetteWidgetView::CassetteWidgetView(CassetteWidgetController& controller, Player* player, FrameClock* clock,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller), player_(player), ticker_(new FrameTicker(clock, this)) {
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Quavel"));
    connect(ticker_, &FrameTicker::timeChanged, this, &CassetteWidgetView::advance);
    // Going off screen stops the frames entirely, whereas rest() in advance() is a pause that a
    // wake signal ends.
    connect(new OnScreen(this), &OnScreen::changed, this, [this](bool on) { on ? ticker_->start() : ticker_->stop(); });
    // A resting cassette wakes for what can change its picture.
    connect(&controller_, &CassetteWidgetController::dimmedChanged, ticker_, &FrameTicker::wake);
    if (player) {
        connect(&player->live(), &PlaybackState::statusChanged, ticker_, &FrameTicker::wake);
        // The label follows the track, which the queue and the status both move.
        const auto label = [this] {
            // The signals also fire for changes that leave the label alone, so the texts are
            // compared and a full repaint is asked for only when one differs. This update() does
            // not depend on the ticker, so a new label appears even while it rests.
            const CassetteFace::Face before = face_;
            labelTexts(player_.data(), face_);
            if (before.artist != face_.artist || before.title != face_.title || before.album != face_.album) update();
        };
        connect(player, &Player::changed, this, label);
        connect(&player->live(), &PlaybackState::statusChanged, this, label);
    }
    // The first texts are set directly, since no signal may come before the first paint; a null
    // player gets the placeholder label.
    labelTexts(player, face_);
}

void CassetteWidgetView::labelTexts(const Player* player, CassetteFace::Face& face) {
    const std::optional<Track> track = player ? player->currentTrack() : std::nullopt;
    if (!track) {
        face.artist = QStringLiteral("QUAVEL");
        face.title = loc("Pon algo a sonar");
        // The face is reused between tracks, so the old album must be cleared here.
        face.album.clear();
        return;
    }
    face.artist = QString::fromStdString(track->displayArtist());
    face.title = QString::fromStdString(track->displayTitle());
    face.album = QString::fromStdString(track->displayAlbum());
    // A year below 1 counts as unknown: album "Live" with 1984 reads "Live · 1984", with 0 just
    // "Live".
    if (track->year >= 1) face.album += QStringLiteral(" · %1").arg(track->year);
}

void CassetteWidgetView::advance(double time) {
    Player* player = player_.data();
    const CoreStatus status = player ? player->live().status() : CoreStatus{};
    const bool running = status.playing && !status.paused;
    const ReelMotion::Frame f = motion_.frame(time, status.position, status.duration, running, status.trackID);
    face_.leftAngle = f.leftAngle;
    face_.rightAngle = f.rightAngle;
    face_.leftFraction = f.leftFraction;
    // The colour fades with the window's opacity, over the same 0.35 s.
    const double target = controller_.dimmed() ? kDimmedSaturation : 1.0;
    // The first frame has no predecessor and counts as 0 s. Later gaps are held to 0.1 s, so that
    // the first frame after a rest or a stop does not finish the fade in one jump.
    const double dt = lastTime_ > 0 ? std::clamp(time - lastTime_, 0.0, 0.1) : 0.0;
    lastTime_ = time;
    // The full way from 1 to 0.15 takes kFadeMs: a frame of 0.035 s is a tenth of 0.35 s and moves
    // the saturation by 0.085.
    const double step = dt / (CassetteWidgetController::kFadeMs / 1000.0) * (1 - kDimmedSaturation);
    const double faded = saturation_;
    // The min and max end the fade exactly on the target, which the equality test for resting
    // below relies on.
    saturation_ = saturation_ < target ? std::min(target, saturation_ + step) : std::max(target, saturation_ - step);
    // While the colour stays, only the reels move, and only a turn or a pack's
    // edge of a device pixel shows.
    if (faded != saturation_) {
        shown_ = face_;
        update();
    } else if (CassetteFace::differs(shown_, face_, QRectF(rect()), devicePixelRatioF())) {
        // Recorded only when a repaint is asked for, so turns too small to show add up against the
        // last drawn reels instead of being lost.
        shown_ = face_;
        update(CassetteFace::reelArea(QRectF(rect())).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    // The reels may still be slowing down after a pause, so a stopped player alone is not enough
    // to rest.
    if (!running && motion_.speed() == 0 && saturation_ == target) ticker_->rest();
}

void CassetteWidgetView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Source mode replaces the old pixels with transparent ones; blending transparency over them
    // would leave the previous frame showing through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(e->rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layers_.paint(p, QRectF(rect()), face_, saturation_);
}

void CassetteWidgetView::resizeEvent(QResizeEvent*) {
    layers_.drop();
    shown_ = face_;
}

void CassetteWidgetView::enterEvent(QEnterEvent*) { controller_.setHovering(true); }

void CassetteWidgetView::leaveEvent(QEvent*) { controller_.setHovering(false); }

bool CassetteWidgetView::inGrip(QPoint p) const { return p.x() > width() - kGrip && p.y() > height() - kGrip; }

void CassetteWidgetView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (inGrip(e->position().toPoint())) {
        // The starting frame and global mouse position are kept for the whole drag: each move is
        // measured from them, not from the previous move, so rounding and the width limits do not
        // build up.
        resizeStart_ = Resize{geometry(), e->globalPosition().toPoint()};
        return;
    }
    // The window system moves the widget while the button is held.
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

void CassetteWidgetView::mouseMoveEvent(QMouseEvent* e) {
    if (resizeStart_) {
        setGeometry(CassetteWidgetController::gripResize(resizeStart_->frame,
                                                         e->globalPosition().toPoint() - resizeStart_->mouse));
        return;
    }
    setCursor(inGrip(e->position().toPoint()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
}

void CassetteWidgetView::mouseReleaseEvent(QMouseEvent*) {
    // Releases that end a plain click or a window move have no resize to finish.
    if (!resizeStart_) return;
    resizeStart_.reset();
    controller_.applyWidth(width());
}

void CassetteWidgetView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (Player* player = player_.data()) player->togglePlay();
}

void CassetteWidgetView::fillMenu(QMenu& menu, CassetteWidgetController& controller, Player* player) {
    QPointer<Player> weak(player);
    const bool playing = player && player->isPlaying();
    // The actions hold the player weakly because it may be destroyed while the menu is open.
    menu.addAction(loc(playing ? "Pausa" : "Reproducir"), [weak] {
        if (weak) weak->togglePlay();
    });
    menu.addAction(loc("Siguiente"), [weak] {
        if (weak) weak->next();
    });
    menu.addAction(loc("Anterior"), [weak] {
        if (weak) weak->previous();
    });
    menu.addSeparator();
    QMenu* sizes = menu.addMenu(loc("Tamaño"));
    const char* names[] = {"Pequeño", "Mediano", "Grande"};
    // Names and kPresets are paired by index, so both must keep the same order: "Pequeño" applies
    // 320, "Grande" 620.
    for (int i = 0; i < 3; ++i) {
        const double w = CassetteWidgetController::kPresets[i];
        sizes->addAction(loc(names[i]), &controller, [&controller, w] { controller.applyWidth(w); });
    }
    QAction* onTop = menu.addAction(loc("Siempre delante"));
    onTop->setCheckable(true);
    // Checked before the signal is connected, so that showing the current setting does not write
    // it back; the dimming entry below keeps the same order.
    onTop->setChecked(controller.onTop());
    QObject::connect(onTop, &QAction::toggled, &controller, [&controller](bool on) { controller.setOnTop(on); });
    QAction* dim = menu.addAction(loc("Atenuar mientras uso otras apps"));
    dim->setCheckable(true);
    dim->setChecked(controller.dimsWhenBusy());
    QObject::connect(dim, &QAction::toggled, &controller, [&controller](bool on) { controller.setDimsWhenBusy(on); });
    menu.addSeparator();
    menu.addAction(loc("Abrir Quavel"), &controller, [&controller] { controller.openMainWindow(); });
    menu.addAction(loc("Quitar del escritorio"), &controller, [&controller] { controller.hide(); });
}

void CassetteWidgetView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    fillMenu(menu, controller_, player_.data());
    // exec() blocks until the menu closes, so the menu can live on the stack.
    menu.exec(e->globalPos());
}

}  // namespace quavel
