#include "UI/Tower/TowerText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <tuple>
#include <unordered_map>

#include "UI/Kit/Fonts.h"

namespace quavel::TowerText {
namespace {
constexpr double kScale = 10;
}

QFont font(const Style& style) {
    Fonts::load();
    QFont f(style.face == Face::mono ? Fonts::monoFamily() : Fonts::textFamily());
    f.setPixelSize(std::max(1, int(std::lround(style.size * kScale))));
    f.setWeight(style.weight);
    if (style.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking * kScale);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QSizeF measure(const QString& text, const Style& style) {
    // Items ask for their text's size in boundingRect(), which the scene
    // calls many times a frame: shaping it each time cost more than drawing
    // the tower's animated parts. The fonts never change while running, so
    // a text's size in a style is kept.
    struct Key {
        QString text;
        double size, tracking;
        int weight, face;
        bool operator==(const Key& o) const {
            return std::tie(text, size, tracking, weight, face) == std::tie(o.text, o.size, o.tracking, o.weight, o.face);
        }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return qHashMulti(0, k.text, k.size, k.tracking, k.weight, k.face);
        }
    };
    thread_local std::unordered_map<Key, QSizeF, Hash> sizes;
    Key key{text, style.size, style.tracking, int(style.weight), int(style.face)};
    if (auto it = sizes.find(key); it != sizes.end()) return it->second;
    if (sizes.size() >= 4096) sizes.clear();  // changing texts (titles, times) must not grow it without end
    const QFontMetricsF m(font(style));
    const QSizeF size(m.horizontalAdvance(text) / kScale, m.height() / kScale);
    sizes.emplace(std::move(key), size);
    return size;
}

void draw(QPainter& p, const QRectF& rect, int align, const QString& text, const Style& style, const QColor& color,
          bool elide) {
    p.save();
    p.scale(1 / kScale, 1 / kScale);
    const QFont f = font(style);
    p.setFont(f);
    p.setPen(color);
    const QRectF scaled(rect.x() * kScale, rect.y() * kScale, rect.width() * kScale, rect.height() * kScale);
    const QString shown = elide ? QFontMetricsF(f).elidedText(text, Qt::ElideRight, scaled.width()) : text;
    p.drawText(scaled, align | Qt::TextSingleLine | Qt::TextDontClip, shown);
    p.restore();
}

void drawCentered(QPainter& p, QPointF center, const QString& text, const Style& style, const QColor& color) {
    const QSizeF size = measure(text, style);
    const QRectF rect(center.x() - size.width() / 2 - 1, center.y() - size.height() / 2, size.width() + 2,
                      size.height());
    draw(p, rect, Qt::AlignCenter, text, style, color);
}

}  // namespace quavel::TowerText
