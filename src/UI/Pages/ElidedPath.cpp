/*
 * Paints the path cut in the middle to the current width, measuring with the same font as the size
 * hints.
 */
#include "UI/Pages/ElidedPath.h"

#include <QFontMetrics>
#include <QPainter>

#include "UI/Kit/Theme.h"

namespace quavel {

ElidedPath::ElidedPath(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
    setToolTip(path);
    setFont(Theme::mono());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ElidedPath::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(path_), fm.height());
}

// Much narrower than the hint, so a layout can squeeze the path and paintEvent does the
// shortening.
QSize ElidedPath::minimumSizeHint() const { return QSize(40, QFontMetrics(font()).height()); }

void ElidedPath::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Theme::muted());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font()).elidedText(path_, Qt::ElideMiddle, width()));
}

}  // namespace quavel
