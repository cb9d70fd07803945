#pragma once
// A text drawn as QPainter::drawText(rect, flags, text) draws it, laid out
// once and kept while the text, the font, the rectangle and the flags stay
// the same: a view repainting at the frame rate draws its labels without
// shaping them again. One line, no elision. Main thread.

#include <QCache>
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

    // How often the text was laid out (for tests).
    int laidOut() const { return laidOut_; }

private:
    std::unique_ptr<QTextLayout> layout_;
    QString shown_;
    QFont font_;
    QRectF rect_;
    int flags_ = 0;
    std::pair<int, double> screen_;  // logical dpi, device pixel ratio
    QPointF at_;  // where the line is drawn
    bool clip_ = false;
    int laidOut_ = 0;
};

// Texts drawn in turn in one place, as a reading that changes on nearly
// every frame but comes back to the same few values: each is kept as a
// KeptText while it is among the `capacity` drawn last.
class KeptTexts {
public:
    explicit KeptTexts(int capacity) : texts_(capacity) {}
    void draw(QPainter& p, const QRectF& rect, int flags, const QString& text);
    // How often a text was laid out (for tests).
    qint64 laidOut() const { return laidOut_; }

private:
    QCache<QString, KeptText> texts_;
    qint64 laidOut_ = 0;
};

}  // namespace quavel
