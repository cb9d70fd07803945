/*
 * Draws the volume readout and lays out the knob and legend beneath it as child items that paint
 * themselves. Turning the knob writes straight to the VolumeState, and both knob and readout take
 * their values back from it. Nothing here subscribes to that state, so sync() has to be called
 * after a change. The state is held by reference and must outlive the item.
 */
#include "UI/Tower/TowerVolumeWheel.h"

#include <QPainter>

#include <cmath>

#include "Player/VolumeState.h"
#include "Records/FormatText.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerText.h"

namespace quavel {
namespace {

const TowerText::Style kReadout{10, QFont::DemiBold, TowerText::Face::mono};

double readoutHeight() { return TowerText::measure("0", kReadout).height() + 4; }
double legendHeight() { return TowerText::measure("VOLUME", Silk::style(9)).height(); }

}  // namespace

QString TowerVolumeWheel::readout(double volume, std::optional<double> db) {
    if (db && std::isfinite(*db)) {
        return QString::fromStdString(FormatText::numbers("%.1f dB", {*db}));
    }
    return QString::number(std::lround(std::isfinite(volume) ? volume * 100 : 0)) + QStringLiteral(" %");
}

// The same sum as the constructor's offsets; change both together.
double TowerVolumeWheel::height() { return readoutHeight() + 4 + 118 + 4 + legendHeight(); }

TowerVolumeWheel::TowerVolumeWheel(VolumeState& vol, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), vol_(vol) {
    // The cached picture is reused until update(), so a new readout text stays invisible without
    // it.
    setCacheMode(DeviceCoordinateCache);
    knob_ = new TowerKnob({[this] { return vol_.volume(); }, [this](double v) { vol_.setVolume(v); }},
                          {118, 0, 300, false, 260}, env, this);
    knob_->setPos((kWidth - 118) / 2, readoutHeight() + 4);
    const double legendY = readoutHeight() + 4 + 118 + 4 + legendHeight() / 2;
    // (150 - 126) / 2 = 12: the legend row runs from x = 12 to 138.
    const double left = (kWidth - 126) / 2;
    const double minW = TowerText::measure("MIN", Silk::style(7.5)).width();
    const double maxW = TowerText::measure("MAX", Silk::style(7.5)).width();
    (new Silk("MIN", 7.5, Alu::ink(), this))->setPos(left + minW / 2, legendY);
    (new Silk("VOLUME", 9, Alu::ink(), this))->setPos(kWidth / 2, legendY);
    (new Silk("MAX", 7.5, Alu::ink(), this))->setPos(left + 126 - maxW / 2, legendY);
    sync();
}

QString TowerVolumeWheel::text() const { return readout(vol_.volume(), vol_.db()); }

void TowerVolumeWheel::sync() {
    knob_->sync();
    // Compares with the text last painted, so unchanged text costs no repaint.
    if (text() != drawn_) update();
}

// Covers the readout row only.
QRectF TowerVolumeWheel::boundingRect() const { return {0, 0, kWidth, readoutHeight()}; }

void TowerVolumeWheel::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    drawn_ = text();
    p->setRenderHint(QPainter::Antialiasing);
    const QSizeF size = TowerText::measure(drawn_, kReadout);
    const QRectF plate(kWidth / 2 - size.width() / 2 - 8, 0, size.width() + 16, readoutHeight());
    p->setPen(Qt::NoPen);
    p->setBrush(Alu::black(0.85));
    p->drawRoundedRect(plate, 3, 3);
    TowerText::drawCentered(*p, plate.center(), drawn_, kReadout, Alu::amber());
}

}  // namespace quavel
