#include "UI/Pages/HeaderRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace quavel {

HeaderRow::HeaderRow(int spacing, QWidget* parent)
    : QWidget(parent), box_(new QBoxLayout(QBoxLayout::LeftToRight, this)), lead_(new QHBoxLayout),
      controls_(new QHBoxLayout) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(spacing);
    lead_->setSpacing(spacing);
    controls_->setSpacing(spacing);
    // Each line keeps its widgets at its start; the buttons reach the right edge when they share the heading's line.
    lead_->addStretch(1);
    controls_->addStretch(1);
    box_->addLayout(lead_, 1);
    box_->addLayout(controls_);
}

void HeaderRow::addLead(QWidget* widget) { lead_->insertWidget(lead_->count() - 1, widget, 0, Qt::AlignBaseline); }

void HeaderRow::addControl(QWidget* widget) { controls_->insertWidget(controls_->count() - 1, widget); }

bool HeaderRow::isStacked() const { return box_->direction() == QBoxLayout::TopToBottom; }

void HeaderRow::resizeEvent(QResizeEvent* event) {
    // Decided by the width alone, so the height the change brings does not undo it.
    const QMargins m = box_->contentsMargins();
    const int room = event->size().width() - m.left() - m.right();
    const int needed = lead_->sizeHint().width() + box_->spacing() + controls_->sizeHint().width();
    const auto direction = needed > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (box_->direction() != direction) box_->setDirection(direction);
    QWidget::resizeEvent(event);
}

}  // namespace quavel
