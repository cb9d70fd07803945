/*
 * Lays a large cover over a dark, translucent backdrop with a close button. A left click, the
 * button and Escape all emit closed; the widget does not hide itself, so its owner must act on the
 * signal. resizeEvent() places the cover, and paintEvent() reads that geometry to put the shadow
 * behind it.
 */
#include "UI/Pages/CoverZoom.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Pages/AlbumTilePainter.h"

namespace quavel {

namespace {

constexpr int kInset = 48;
constexpr int kClose = 34;

}  // namespace

CoverZoom::CoverZoom(std::optional<Track> track, ArtworkStore* covers, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coverZoom"));
    setFocusPolicy(Qt::StrongFocus);
    art_ = new ArtworkView(std::move(track), 2400, 12, this, covers);
    art_->setAlwaysDark(true);
    // Lets clicks on the cover fall through to this widget, so they close the zoom like clicks on
    // the backdrop.
    art_->setAttribute(Qt::WA_TransparentForMouseEvents);
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("closeZoom"));
    close_->setFixedSize(kClose, kClose);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setIcon(Symbols::icon("xmark", Qt::white, 14));
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 17px; "
                                         "background: rgba(255, 255, 255, 36); }"));
    connect(close_, &QPushButton::clicked, this, &CoverZoom::closed);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on this widget or a child such as the close button, and not
    // elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &CoverZoom::closed);
}

void CoverZoom::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.88 * 255)));
    const QRect cover = art_->geometry();
    if (cover.width() > 0) {
        const QImage& shadow = AlbumTilePainter::shadow(cover.width(), 12, 25, 0.7);
        // Twice the blur of 25, the room the shadow image has around the cover; the + 20 below
        // drops it downwards.
        const int margin = 50;
        p.drawImage(QRect(cover.x() - margin, cover.y() - margin + 20, cover.width() + 2 * margin,
                          cover.height() + 2 * margin),
                    shadow);
    }
}

void CoverZoom::resizeEvent(QResizeEvent*) {
    // A 1000x700 widget gives 700 - 96 = 604, placed at (198, 48). Below 96 px the side stops at
    // 0, and paintEvent() then leaves out the shadow.
    const int side = std::max(0, std::min(width(), height()) - 2 * kInset);
    art_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    close_->move(width() - 20 - kClose, 20);
}

void CoverZoom::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit closed();
}

void CoverZoom::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit closed();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quavel
