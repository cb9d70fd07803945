/*
 * Draws a ring with a turning arc, stepped by a timer that runs between the show and hide events.
 * The angle is kept while hidden, so the arc goes on from where it stopped.
 */
#include "UI/Pages/PageSpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/HomeParts.h"

namespace quavel {

PageSpinner::PageSpinner(int size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms make a full turn in 12 steps, 960 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

QWidget* PageSpinner::line(const QString& text, const QFont& font, QWidget* parent, int spacing) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("progressLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(new PageSpinner(14, row), 0, Qt::AlignVCenter);
    auto* label = HomeParts::label(text, font, HomeStyle::muted(), row);
    label->setObjectName(QStringLiteral("progressText"));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

void PageSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 2-pixel pen falls outside the box, so an inset of 1.5 keeps the stroke and its
    // soft edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(HomeStyle::line(), 2));
    p.drawEllipse(box);
    QPen arc(HomeStyle::muted(), 2);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // drawArc counts sixteenths of a degree anticlockwise from three o'clock; the minus sign makes
    // the arc turn clockwise, so angle 90 starts it at six o'clock.
    p.drawArc(box, -angle_ * 16, 100 * 16);
}

void PageSpinner::showEvent(QShowEvent*) { timer_->start(); }

void PageSpinner::hideEvent(QHideEvent*) { timer_->stop(); }

}  // namespace quavel
