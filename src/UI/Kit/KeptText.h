#pragma once
// A text drawn as QPainter::drawText(rect, flags, text) draws it, laid out
// once and kept while the text, the font, the rectangle and the flags stay
// the same: a view repainting at the frame rate draws its labels without
// shaping them again. One line, no elision. Main thread.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>

class QPainter;
class QTextLayout;

namespace quavel {

class KeptText {
public:
    // Draws `text` in the painter's font and pen as drawText(rect, flags, text)
    // would (one line: no word wrap).
    void draw(QPainter& p, const QRectF& rect, int flags, const QString& text);

    KeptText();
    ~KeptText();

private:
    std::unique_ptr<QTextLayout> layout_;
    QString shown_;
    QFont font_;
    QRectF rect_;
    int flags_ = 0;
    std::pair<int, double> screen_;  // logical dpi, device pixel ratio
    QPointF at_;  // where the line is drawn
    bool clip_ = false;
};

}  // namespace quavel
