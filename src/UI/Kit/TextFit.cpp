/*
 * Lays a text out at a given width and records whether anything had to be cut. Both public
 * functions use the same wrapping, so a text that fits is one whose lines carry no added ellipsis.
 */
#include "UI/Kit/TextFit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace quavel::TextFit {
namespace {

struct Wrapped {
    QStringList lines;
    bool cut = false;
};

Wrapped wrap(const QString& text, const QFont& font, int width, int maxLines) {
    // Line breaks and runs of spaces become single spaces, so only the width decides where lines
    // end.
    const QString plain = text.simplified();
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    QTextLayout layout(plain, font);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Line {
        int start, length;
        bool over;
    };
    std::vector<Line> found;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Word wrap does not break inside a word, so a long one leaves its line wider than
        // allowed.
        found.push_back({line.textStart(), line.textLength(), line.naturalTextWidth() > width});
        // One line beyond the limit is enough to know that the text is too long; the rest need not
        // be laid out.
        if (int(found.size()) > maxLines) break;
    }
    layout.endLayout();
    const QFontMetrics metrics(font);
    Wrapped out;
    for (int i = 0; i < int(found.size()) && i < maxLines; ++i) {
        const bool last = i == maxLines - 1 && int(found.size()) > maxLines;
        // The last allowed line takes all the remaining text, so the elision fills the width: with
        // two lines allowed and five needed, the second is cut from lines two to five joined.
        const QString part = last ? plain.mid(found[size_t(i)].start)
                                  : plain.mid(found[size_t(i)].start, found[size_t(i)].length).trimmed();
        // A word wider than the line, or the rest of a text that needs more lines.
        if (last || found[size_t(i)].over) {
            out.lines << metrics.elidedText(part, Qt::ElideRight, width);
            out.cut = true;
        } else {
            out.lines << part;
        }
    }
    return out;
}

}  // namespace

QString lines(const QString& text, const QFont& font, int width, int maxLines) {
    if (maxLines < 1 || width <= 0) return text;
    return wrap(text, font, width, maxLines).lines.join(QLatin1Char('\n'));
}

bool fits(const QString& text, const QFont& font, int width, int maxLines) {
    // With no room nothing can show whole, whereas lines() returns the text untouched in that
    // case.
    if (maxLines < 1 || width <= 0) return false;
    return !wrap(text, font, width, maxLines).cut;
}

}  // namespace quavel::TextFit
