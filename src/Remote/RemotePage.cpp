/*
 * Supplies the remote's page, manifest and icon; the icon is drawn anew on each call by rendering
 * the embedded SVG into an image and encoding it as PNG in memory.
 */
#include "Remote/RemotePage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace quavel::RemotePage {

std::string_view html() { return htmlBytes(); }

std::string_view manifest() {
    return "{\"name\":\"Quavel\",\"short_name\":\"Quavel\",\"start_url\":\"/\",\"display\":\"standalone\",\n "
           "\"background_color\":\"#0d0c0b\",\"theme_color\":\"#0d0c0b\",\"icons\":[{\"src\":\"/icon.png\","
           "\"sizes\":\"180x180\",\"type\":\"image/png\"}]}";
}

std::optional<std::string> iconPNG() {
    const std::string_view svg = iconSvgBytes();
    QSvgRenderer renderer(QByteArray(svg.data(), qsizetype(svg.size())));
    if (!renderer.isValid()) return std::nullopt;
    QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill must come before any drawing.
    image.fill(QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    {
        // The inner scope destroys the painter, which ends painting before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(8, 8, 164, 164));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return png.toStdString();
}

}  // namespace quavel::RemotePage
