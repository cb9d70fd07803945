/*
 * Paints a checkable button as an optional title on the left and a rounded track with a white knob
 * at the right edge, leaving the toggling itself to QAbstractButton.
 */
#include "UI/DSP/RackSwitch.h"

#include <QPainter>
#include <QPainterPath>

#include "UI/DSP/RackLook.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"

namespace quavel {

namespace {
constexpr double kTrackW = 26, kTrackH = 15;
}

RackSwitch::RackSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::text(13));
    // A titled switch stretches across its row, which pushes the track to the far right; a bare
    // one keeps its hint width of 28.
    setSizePolicy(title.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RackSwitch::sizeHint() const {
    // The 12 covers the gap to the track: at the hint width, paintEvent() has the text's own width
    // plus 5 left for the title, so it is not elided.
    const int textW = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 12;
    return {textW + int(kTrackW) + 2, std::max(int(kTrackH) + 4, fontMetrics().height() + 4)};
}

void RackSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(width() - kTrackW - 1, (height() - kTrackH) / 2, kTrackW, kTrackH);
    if (!text().isEmpty()) {
        p.setPen(RackLook::text());
        p.drawText(QRectF(0, 0, track.left() - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(track.left() - 8)));
    }
    QPainterPath t;
    t.addRoundedRect(track, kTrackH / 2, kTrackH / 2);
    p.fillPath(t, isChecked() ? RackLook::accent() : QColor::fromRgbF(1, 1, 1, 0.16f));
    const double knob = kTrackH - 2;
    // The knob is 13 wide and keeps 1 pixel from the track's edge at either end.
    const double x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
    FocusRing::paint(p, *this);
}

}  // namespace quavel
