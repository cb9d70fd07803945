#include "UI/Kit/WebCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "UI/Kit/HomeStyle.h"

namespace quavel {

namespace {

constexpr double kRadius = 18;
constexpr int kFadeMs = 250;
bool animated = true;

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

void WebCard::setAnimated(bool on) { animated = on; }

WebCard::WebCard(double padding, QWidget* parent) : QFrame(parent), fade_(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    const int p = int(padding);
    layout->setContentsMargins(p, p, p, p);
    setAttribute(Qt::WA_Hover);
    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toDouble();
        update();
    });
}

QColor WebCard::outlineColor() const {
    QColor copper = HomeStyle::copper();
    copper.setAlphaF(0.35f);
    return mix(HomeStyle::line(), copper, hover_);
}

void WebCard::fadeTo(double target) {
    fade_->stop();
    if (!animated) {
        hover_ = target;
        update();
        return;
    }
    fade_->setStartValue(hover_);
    fade_->setEndValue(target);
    fade_->start();
}

void WebCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    hovered_ = true;
    fadeTo(1);
}

void WebCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovered_ = false;
    fadeTo(0);
}

void WebCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kRadius, kRadius);
    p.fillPath(shape, HomeStyle::card());
    QRadialGradient glow(r.topLeft(), 520);
    QColor copper = HomeStyle::copper();
    copper.setAlphaF(float(0.04 + 0.06 * hover_));
    glow.setColorAt(0, copper);
    copper.setAlphaF(0);
    glow.setColorAt(1, copper);
    p.fillPath(shape, glow);
    p.setPen(QPen(outlineColor(), 1));
    p.drawPath(shape);
}

}  // namespace quavel
