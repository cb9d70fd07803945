/*
 * Supplies the layout pieces of a scrolling page. scroll() nests them: the page holds a scroll
 * area, the area a CentredColumn, and that the padded column which the caller fills, for instance
 * through mainBlock(). Each level leaves its background unfilled, so what the page paints stays
 * visible behind the content.
 */
#include "UI/Pages/PageFrame.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Pages/PageLook.h"

namespace quavel::PageFrame {

CentredColumn::CentredColumn(QWidget* column, int maxWidth) : centre_(new QHBoxLayout(this)), max_(maxWidth) {
    // Its scroll area has no sideways bar: the area makes it as wide as the
    // view whatever its content's least width, and the content reflows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    centre_->setContentsMargins(0, 0, 0, 0);
    column->setParent(this);
    centre_->addWidget(column);
}

// Splits the width beyond the maximum between both sides: with a maximum of 1640, a 2000-wide view
// gets margins of 180, while a 1200-wide one gets 0 and the column fills it.
void CentredColumn::resizeEvent(QResizeEvent* event) {
    const int side = std::max(0, (width() - max_) / 2);
    centre_->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

QPalette darkPalette() {
    QPalette palette = Theme::palette(true);
    // Setting a role without naming a colour group changes all groups, so disabled text takes this
    // colour too.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, HomeStyle::fg());
    palette.setColor(QPalette::Window, HomeStyle::bg());
    return palette;
}

void mainBlock(QVBoxLayout* stack, QWidget* main, const std::vector<QWidget*>& side, bool wide, QWidget* parent) {
    // The blocks get a layout of their own so that they stand 24 apart instead of at the spacing
    // of `stack`. `parent` is used only in the wide form.
    if (!wide) {
        auto* block = new QVBoxLayout;
        block->setSpacing(24);
        block->addWidget(main);
        for (QWidget* w : side) block->addWidget(w);
        stack->addLayout(block);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    // The stretch gives `main` all the width the side column leaves: 1640 less 88 of padding, 420
    // and 28 is 1104. Top alignment keeps the shorter side from being stretched to the height of
    // the taller.
    row->addWidget(main, 1, Qt::AlignTop);
    auto* column = new QWidget(parent);
    column->setFixedWidth(420);
    auto* sideColumn = new QVBoxLayout(column);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(24);
    for (QWidget* w : side) {
        w->setParent(column);
        sideColumn->addWidget(w);
    }
    sideColumn->addStretch(1);
    row->addWidget(column, 0, Qt::AlignTop);
    stack->addLayout(row);
}

NotesCard* notesFor(const std::string& key, NotesStore* store, QWidget* parent) {
    return new NotesCard(key, PageLook::loc("Qué te parece, cuándo lo descubriste, qué edición prefieres…"), store,
                         parent);
}

// A null `old` leaves everything as it is, `next` included. replaceWidget() also searches nested
// layouts, so it finds widgets that mainBlock() stacked in an inner one. Deletion waits for the
// event loop, which lets a handler running in `old` itself call this.
void replace(QWidget* old, QWidget* next) {
    if (!old) return;
    if (QLayout* column = old->parentWidget() ? old->parentWidget()->layout() : nullptr) column->replaceWidget(old, next);
    old->deleteLater();
}

QScrollArea* scroll(QWidget& page, QVBoxLayout*& column) {
    auto* area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the area set the host's width on each resize, which is what drives the centring in
    // CentredColumn.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // Installs the page's own layout, so `page` must not have one yet.
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);

    // Made without a parent: CentredColumn adopts it, and setWidget() then hands the host to the
    // area, so the page ends up owning the whole chain.
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    column = new QVBoxLayout(inner);
    column->setContentsMargins(44, 40, 44, 56);
    column->setSpacing(44);
    auto* host = new CentredColumn(inner, kMaxWidth);
    area->setWidget(host);
    // After setWidget, which turns filling on for the widget it is given: the
    // page's backdrop shows through.
    host->setAutoFillBackground(false);
    return area;
}

}  // namespace quavel::PageFrame
