#pragma once
// The cassette deck's three pictures, drawn in code once per process: the
// deck body (960 × 470 design units, the reel window at (84, 54) 792 × 232,
// LED rows at y 336 and 368, the lamp at (850, 424)), one reel hub, and the
// tape texture laid over each tape pack. Main thread.

#include <QImage>

namespace quavel::TapeDeckArt {

const QImage& base();
const QImage& hub();
const QImage& pack();

}  // namespace quavel::TapeDeckArt
