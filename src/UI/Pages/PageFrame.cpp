#include "UI/Pages/PageFrame.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"

namespace quavel::PageFrame {

CentredColumn::CentredColumn(QWidget* column, int maxWidth) : centre_(new QHBoxLayout(this)), max_(maxWidth) {
    centre_->setContentsMargins(0, 0, 0, 0);
    column->setParent(this);
    centre_->addWidget(column);
}

void CentredColumn::resizeEvent(QResizeEvent* event) {
    const int side = std::max(0, (width() - max_) / 2);
    centre_->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

QPalette darkPalette() {
    QPalette palette = Theme::palette(true);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, HomeStyle::fg());
    palette.setColor(QPalette::Window, HomeStyle::bg());
    return palette;
}

QScrollArea* scroll(QWidget& page, QVBoxLayout*& column) {
    auto* area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);

    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    column = new QVBoxLayout(inner);
    column->setContentsMargins(44, 40, 44, 56);
    column->setSpacing(44);
    auto* host = new CentredColumn(inner, kMaxWidth);
    host->setAutoFillBackground(false);
    area->setWidget(host);
    return area;
}

}  // namespace quavel::PageFrame
