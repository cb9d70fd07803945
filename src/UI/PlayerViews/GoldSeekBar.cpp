/*
 * Joins a slider and two time labels to the player's live status. Normally follow copies position
 * and duration from the status into all three. While the user drags, scrub_ holds the dragged
 * value and takes the place of the position, so status updates do not pull the handle away. The
 * player is asked to seek once, when the drag ends.
 */
#include "UI/PlayerViews/GoldSeekBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/PlayerText.h"

namespace quavel {

namespace {

constexpr int kSideLabel = 46;

QLabel* timeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(Fonts::mono(14));  // digits of one width, so the times do not jitter
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Graphite::sub());
    label->setPalette(pal);
    return label;
}

// Keeps the slider's range at 1 or more: 200 stays 200, while 0, 0.4, NaN and infinity all give 1.
double rangeOf(double duration) { return std::isfinite(duration) ? std::max(duration, 1.0) : 1.0; }

}  // namespace

// The remaining time is shown only with the times below the slider; in the one-row layout the
// right label keeps the total.
GoldSeekBar::GoldSeekBar(Player& player, bool remaining, bool timesBelow, QWidget* parent)
    : QWidget(parent), player_(player), remaining_(remaining && timesBelow) {
    slider_ = new GoldSlider(0, 1, 18, 4, this);
    left_ = timeLabel(this);
    right_ = timeLabel(this);
    if (timesBelow) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(slider_);
        auto* row = new QHBoxLayout;
        row->addWidget(left_);
        row->addStretch();
        row->addWidget(right_);
        column->addLayout(row);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        // At least 46 wide, wider for times with hours.
        for (QLabel* l : {left_, right_}) l->setMinimumWidth(kSideLabel);
        left_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        right_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(left_);
        row->addWidget(slider_, 1);
        row->addWidget(right_);
    }
    connect(slider_, &GoldSlider::valueChanged, this, &GoldSeekBar::moved);
    connect(slider_, &GoldSlider::dragEnded, this, &GoldSeekBar::ended);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &GoldSeekBar::follow);
    follow();
}

void GoldSeekBar::follow() {
    const CoreStatus& s = player_.live().status();
    const double p = scrub_.value_or(s.position);
    const double d = s.duration;
    slider_->setRange(0, rangeOf(d));
    slider_->setValue(p);
    left_->setText(QString::fromStdString(PlayerText::time(p)));
    // With a duration of 200 and a position of 50 the remaining time is that of 150. A position
    // past the end counts as 0 left.
    right_->setText(remaining_ ? QStringLiteral("\u2212") + QString::fromStdString(PlayerText::time(std::max(d - p, 0.0)))
                               : QString::fromStdString(PlayerText::time(d)));
}

void GoldSeekBar::moved(double value) {
    // Only the first move of a drag records the entry and whether it was playing; ended checks
    // against these.
    if (!scrub_) {
        const CoreStatus& s = player_.live().status();
        scrubIndex_ = s.index;
        scrubPlaying_ = s.playing;
    }
    scrub_ = value;
    follow();
}

// A drag begun on entry 3 and let go on entry 4 seeks nothing, nor does one begun while the status
// was not playing. The test comes first because the resets wipe what it reads, and scrub_ must be
// empty before follow for the bar to show the player's position again.
void GoldSeekBar::ended(double value) {
    const bool sameEntry = scrubIndex_ == player_.live().status().index;
    const bool seek = scrub_ && scrubPlaying_ && sameEntry;
    scrub_.reset();
    scrubIndex_.reset();
    // A drag that outlived its track would move the next one: it is dropped.
    if (seek) player_.seek(value);
    follow();
}

QString GoldSeekBar::leftText() const { return left_->text(); }
QString GoldSeekBar::rightText() const { return right_->text(); }

}  // namespace quavel
