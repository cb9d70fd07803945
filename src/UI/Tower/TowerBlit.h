#pragma once
// Copies a picture kept at the canvas's own pixel size onto the canvas.

#include <QImage>
#include <QPointF>

class QPainter;

namespace quavel::TowerBlit {

// Draws `image`, made at the painter's device pixels (its device pixel ratio
// being the painter's whole scale), with its top-left corner at the logical
// point `at`. Under a painter that is only scaled, it lands on the nearest
// whole device pixel and is copied as it stands: the scaled, filtered draw
// cost far more each frame and changed nothing visible. Otherwise it is
// drawn at its logical size.
void atDevicePixels(QPainter& p, QPointF at, const QImage& image);

}  // namespace quavel::TowerBlit
