#include "UI/Kit/KeptText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quavel {

KeptText::KeptText() = default;
KeptText::~KeptText() = default;

void KeptText::draw(QPainter& p, const QRectF& rect, int flags, const QString& text) {
    // A screen of another density lays the text out anew.
    const QPaintDevice* device = p.device();
    const std::pair<int, double> screen = device ? std::make_pair(device->logicalDpiY(), device->devicePixelRatioF())
                                                 : std::make_pair(0, 1.0);
    if (!layout_ || text != shown_ || p.font() != font_ || rect != rect_ || flags != flags_ || screen != screen_) {
        ++laidOut_;
        screen_ = screen;
        shown_ = text;
        font_ = p.font();
        rect_ = rect;
        flags_ = flags;
        // Where drawText puts its one line: its bounds (from the same layout)
        // give the line's top; across, it aligns the line's advance, not its
        // inked width, to the right or the centre.
        const QRectF bounds = p.boundingRect(rect, flags, text);
        layout_ = std::make_unique<QTextLayout>(text, font_);
        layout_->setCacheEnabled(true);
        layout_->beginLayout();
        QTextLine line = layout_->createLine();
        const double top = std::ceil(QFontMetricsF(font_).leading());
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, top));
        }
        layout_->endLayout();
        const double advance = line.isValid() ? line.horizontalAdvance() : 0;
        double x = 0;
        if (flags & Qt::AlignRight) x = rect.width() - advance;
        else if (flags & Qt::AlignHCenter) x = (rect.width() - advance) / 2;
        at_ = QPointF(rect.x() + x, bounds.top());
        // A text larger than its rectangle is clipped to it.
        clip_ = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    }
    if (layout_->lineCount() == 0) return;
    if (clip_) {
        p.save();
        p.setClipRect(rect_, Qt::IntersectClip);
    }
    layout_->lineAt(0).draw(&p, at_);
    if (clip_) p.restore();
}

void KeptTexts::draw(QPainter& p, const QRectF& rect, int flags, const QString& text) {
    KeptText* kept = texts_.object(text);
    if (!kept) {
        kept = new KeptText;
        texts_.insert(text, kept);
    }
    const int before = kept->laidOut();
    kept->draw(p, rect, flags, text);
    laidOut_ += kept->laidOut() - before;
}

}  // namespace quavel
