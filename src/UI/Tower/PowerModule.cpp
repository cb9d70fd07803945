/*
 * Builds the power amplifier's face: two meters with a column of lamps and the power key between
 * them, framed by two finned heat sinks. The constructor places the children once, from fixed
 * sizes and measured label heights. After that refresh() carries the model's power state to the
 * lamp and refreshes the meters, while setTheme() hands a new theme to both meters. The player's
 * volume is read here for the meter scale and is not changed.
 */
#include "UI/Tower/PowerModule.h"

#include <QPainter>

#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerSignalLamp.h"
#include "UI/Tower/TowerText.h"
#include "UI/Tower/TowerVU.h"
#include "UI/Tower/Silk.h"

namespace quavel {
namespace {

// The picture depends on nothing but the height fixed at construction, so the cached drawing stays
// valid until the scale changes. It accepts no mouse buttons.
class HeatSink : public QGraphicsItem {
public:
    HeatSink(double height, QGraphicsItem* parent) : QGraphicsItem(parent), height_(height) {
        setCacheMode(DeviceCoordinateCache);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return {0, 0, 70, height_}; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        const double w = 70;
        QLinearGradient base(0, 0, w, 0);
        base.setColorAt(0, Alu::grey(0.1));
        base.setColorAt(1, Alu::grey(0.02));
        p->fillRect(boundingRect(), base);
        for (double x : PowerModule::finPositions(w)) {
            QLinearGradient fin(x, 0, x + 3.2, 0);
            fin.setColorAt(0, Alu::grey(0.34));
            fin.setColorAt(1, Alu::grey(0.09));
            // Fins start 6 below the top and are 12 shorter than the sink, leaving 6 free at both
            // ends: 224 tall in a sink of 236.
            p->fillRect(QRectF(x, 6, 3.2, height_ - 12), fin);
        }
        p->setPen(QPen(Alu::black(0.7), 1));
        p->setBrush(Qt::NoBrush);
        // Half a unit of inset keeps the 1-wide outline inside the bounding rectangle.
        p->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    double height_;
};

// A lamp above its silk-screen label, centred on x from `top`.
void lampGroup(TowerChassis* parent, TowerLamp* lamp, const QString& label, double x, double top) {
    // The lamp comes in without a parent; this makes the chassis its owner. It is 6 wide, so x - 3
    // centres it on x.
    lamp->setParentItem(parent);
    lamp->setPos(x - 3, top);
    parent->print(label, 7, Alu::ink(), {x, top + 6 + 4 + TowerText::measure(label, Silk::style(7)).height() / 2});
}

double labelWidth(const QString& text) { return TowerText::measure(text, Silk::style(7)).width(); }

}  // namespace

// Left edges run from 3 in steps of 7.2 while they are below width - 2. A width of 12 gives 3
// alone, because 10.2 is past the limit of 10; a width of 5 or less gives an empty list.
std::vector<double> PowerModule::finPositions(double width) {
    std::vector<double> xs;
    if (width <= 5) return xs;
    for (double x = 3; x < width - 2; x += 7.2) xs.push_back(x);
    return xs;
}

PowerModule::PowerModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    (new HeatSink(kHeight, this))->setPos(0, 0);
    (new HeatSink(kHeight, this))->setPos(930, 0);

    // The front row: meter, centre column, meter, 18 apart, centred between the sinks.
    const double column = 110;
    const double rowWidth = 310 + 18 + column + 18 + 310;
    // The row is 766 wide in the 808 between 96 and 904, so 21 remain on either side. The meters
    // start at 117 and 573, which puts the centre column on 500, the cx used below.
    const double x0 = 96 + (808 - rowWidth) / 2;
    for (int ch = 0; ch < 2; ++ch) {
        auto* vu = new TowerVU(&rig_.live.vu, ch, theme, QStringLiteral("WATTS / dB"), {310, 178}, this);
        vu->setPos(ch == 0 ? x0 : x0 + 310 + 18 + column + 18, (kHeight - 178) / 2);
        // The scale is a callback, so it uses the volume at the time of the call instead of the
        // one at construction.
        vu->setScale([this] { return TowerVU::wattScale(rig_.player.vol().volume()); });
        meters_[ch] = vu;
    }

    const double cx = 500;
    const double rowH = 6 + 4 + TowerText::measure("A", Silk::style(7)).height();
    const double keyH = 30 + 4 + TowerText::measure("A", Silk::style(8.5)).height();
    const double top = (kHeight - (rowH + 12 + keyH + 12 + rowH)) / 2;
    // Returns the centres of two labels set 14 apart as a block around cx. Widths of 20 and 30
    // make a block of 64 from 468, with centres at 478 and 517. A label narrower than the lamp
    // counts as 6.
    const auto pair = [&](const QString& a, const QString& b) {
        const double wa = std::max(6.0, labelWidth(a)), wb = std::max(6.0, labelWidth(b));
        const double left = cx - (wa + 14 + wb) / 2;
        return std::pair{left + wa / 2, left + wa + 14 + wb / 2};
    };
    const auto [lx, rx] = pair("LEFT", "RIGHT");
    lampGroup(this, new TowerSignalLamp(&rig_.live.vu, 0, false, &rig_.env), "LEFT", lx, top);
    lampGroup(this, new TowerSignalLamp(&rig_.live.vu, 1, false, &rig_.env), "RIGHT", rx, top);
    powerKey({cx - 24, top + rowH + 12}, 48, 30);
    const auto [px, qx] = pair("PROTECTION", "POWER");
    const double bottomRow = top + rowH + 12 + keyH + 12;
    lampGroup(this, new TowerSignalLamp(&rig_.live.vu, 0, true, &rig_.env), "PROTECTION", px, bottomRow);
    powerLamp_ = new TowerLamp(Alu::rgb(0.4, 1.0, 0.5), 6, &rig_.env);
    lampGroup(this, powerLamp_, "POWER", qx, bottomRow);

    const QString plate = QStringLiteral("QUAVEL  STEREO POWER AMPLIFIER");
    silk(plate, 8.5, {500, kHeight - 8 - TowerText::measure(plate, Silk::style(8.5)).height() / 2});
    follow();
}

void PowerModule::setTheme(VUTheme theme) {
    for (TowerVU* vu : meters_) vu->setTheme(theme);
}

// Uses the lamp and both meters without a null check, so it may run only once the constructor has
// created them.
void PowerModule::refresh() {
    powerLamp_->setOn(rig_.model.powerOn());
    for (TowerVU* vu : meters_) vu->refresh();
}

}  // namespace quavel
