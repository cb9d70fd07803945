/*
 * Joins a stepped knob and a ring of clickable labels to one integer index. The knob sees the
 * index as a value 0…1 through two lambdas, one dividing by n − 1 and one going back through
 * indexFor(). Turning the knob and clicking a label both end in sync(), which updates the knob and
 * marks the selected label; a change made elsewhere shows once sync() is called.
 */
#include "UI/Tower/TowerSelector.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cmath>

#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerText.h"

namespace quavel {
namespace {

// A position label that selects its position when clicked.
class SelectorLabel : public Silk {
public:
    SelectorLabel(const QString& text, double size, std::function<void()> click, QGraphicsItem* parent)
        : Silk(text, size, Alu::ink(), parent), click_(std::move(click)) {
        setAcceptedMouseButtons(Qt::LeftButton);
    }

protected:
    // Accepted so that the release comes to this label too.
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
        // Letting go outside the label cancels the click.
        if (boundingRect().contains(e->pos())) click_();
    }

private:
    std::function<void()> click_;
};

}  // namespace

TowerSelector::TowerSelector(QStringList labels, TowerBinding<int> index, double size, double sweep,
                             double labelSize, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), index_(std::move(index)), env_(env), size_(size) {
    setFlag(ItemHasNoContents);
    const int n = int(labels.size());
    const QPointF centre((size + 96) / 2, (size + 44) / 2);
    // With five positions, index 3 reads as 0.75, and 0.75 is written back as 3. Below two
    // positions the value is fixed at 0, which avoids dividing by zero.
    TowerBinding<double> knobValue{
        [this, n] { return n < 2 ? 0.0 : double(index_.get()) / (n - 1); },
        [this, n](double v) {
            index_.write(indexFor(v, n));
            sync();
        },
    };
    // Five positions give 170 pixels for the whole range, 42.5 from one to the next. The max keeps
    // the knob's divisor above zero.
    TowerKnob::Spec spec{size, n, sweep, false, 34.0 * std::max(n, 1)};
    knob_ = new TowerKnob(std::move(knobValue), spec, env, this);
    knob_->setPos(centre - QPointF(size / 2, size / 2));
    for (int i = 0; i < n; ++i) {
        auto* label = new SelectorLabel(
            labels[i], labelSize,
            [this, i] {
                if (!TowerEnvironment::powered(env_)) return;
                index_.set(i);
                sync();
            },
            this);
        // Placed for its widest look, the selected one's, so it never moves.
        const QSizeF widest = TowerText::measure(labels[i], Silk::style(labelSize, QFont::Black)) + QSizeF(4, 0);
        label->setPos(centre + labelOffset(i, n, sweep, size, widest));
        labels_.push_back(label);
    }
    sync();
}

// The same angle as TowerKnob::pointerAngle() gives for this position: five positions over 270°
// lie at −135, −67.5, 0, 67.5 and 135.
double TowerSelector::labelAngle(int i, int n, double sweep) {
    const double t = n < 2 ? 0.0 : double(i) / (n - 1);
    return t * sweep - sweep / 2;
}

QPointF TowerSelector::labelOffset(int i, int n, double sweep, double size, QSizeF label) {
    const double theta = labelAngle(i, n, sweep) * M_PI / 180;
    const double r = size / 2 + 13;
    const QPointF onEllipse(r * std::sin(theta) * 1.15, -r * std::cos(theta));
    // The nearest point of a label centred at c to the knob's centre.
    const auto gap = [label](QPointF c) {
        return std::hypot(std::max(std::abs(c.x()) - label.width() / 2, 0.0),
                          std::max(std::abs(c.y()) - label.height() / 2, 0.0));
    };
    const double rim = size / 2 + kClearance;
    const double length = std::hypot(onEllipse.x(), onEllipse.y());
    // For a knob of 40 the rim is 24. A label 40 wide straight to the right starts at 37.95, a gap
    // of 17.95, and moves out 25 steps to 44.2, a gap of 24.2.
    if (gap(onEllipse) >= rim || length <= 0) return onEllipse;
    // Out along the same line, a quarter point at a time, until it is clear.
    const QPointF step = onEllipse / length * 0.25;
    QPointF c = onEllipse;
    // The step limit ends the search after 100 points, however large the label is.
    for (int k = 0; k < 400 && gap(c) < rim; ++k) c += step;
    return c;
}

// Rounds to the nearest position: 0.6 of five gives 2. The value is not clamped here; the knob has
// already kept it within 0…1.
int TowerSelector::indexFor(double v, int n) { return n < 2 ? 0 : int(std::lround(v * (n - 1))); }

void TowerSelector::sync() {
    const int index = index_.get();
    // Comes before the early return because the knob tracks what it has drawn separately from
    // drawn_.
    knob_->sync();
    if (index == drawn_) return;
    drawn_ = index;
    for (int i = 0; i < int(labels_.size()); ++i) {
        labels_[i]->setWeight(i == index ? QFont::Black : QFont::DemiBold);
        labels_[i]->setColor(i == index ? Alu::ink() : Alu::faded(Alu::ink(), 0.75));
    }
}

// The 96 and 44 must match those in the constructor's centre, or the knob would sit off the
// frame's middle.
QRectF TowerSelector::boundingRect() const { return {0, 0, size_ + 96, size_ + 44}; }

}  // namespace quavel
