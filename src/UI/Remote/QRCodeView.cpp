/*
 * Turns a text into a small greyscale image once, in setText(), and scales that image up at each
 * paint. A null image stands for "no code" throughout: image() returns it on failure, and
 * paintEvent() then draws the symbol.
 */
#include "UI/Remote/QRCodeView.h"

#include <QPainter>
#include <QPainterPath>

#include "Platform/QrCode.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

QRCodeView::QRCodeView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSide + 2 * kMargin, kSide + 2 * kMargin);
}

QImage QRCodeView::image(const std::string& text) {
    const auto code = encodeQr(text);
    if (!code) return {};
    const int width = code->width;
    const int quiet = 1;
    // The border is added on both sides: a code 21 modules wide gives a 23 by 23 image.
    QImage out(width + 2 * quiet, width + 2 * quiet, QImage::Format_Grayscale8);
    out.fill(255);
    for (int y = 0; y < width; ++y) {
        uchar* row = out.scanLine(y + quiet);
        for (int x = 0; x < width; ++x)
            if (code->isDark(x, y)) row[x + quiet] = 0;
    }
    return out;
}

void QRCodeView::setText(const std::string& text) {
    // The same text is skipped only if it already has a code; after a failure, setting it again
    // tries once more.
    if (text == text_ && !code_.isNull()) return;
    text_ = text;
    code_ = image(text);
    update();
}

void QRCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(card, Qt::white);
    const QRect inner(kMargin, kMargin, kSide, kSide);
    if (code_.isNull()) {
        p.drawPixmap(inner, Symbols::pixmap("qrcode", kSide, Theme::muted(), devicePixelRatioF()));
        return;
    }
    p.setClipPath(card);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(inner, code_);
}

}  // namespace quavel
