#pragma once
// Draws one frame of the cassette deck: the deck body, two tape packs whose
// size follows the tape on each reel (wobbling slightly as they turn), the
// turning hubs, two 30-segment LED bars with peak markers and the play lamp.
// Design space 960 × 470, scaled to the width and kept at 96 : 47. Stateless.

#include <QRegion>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "UI/Meters/MeterLayer.h"

namespace quavel::TapeDeckView {

constexpr double kDesignWidth = 960;
constexpr double kDesignHeight = 470;
constexpr double kAspect = kDesignWidth / kDesignHeight;
constexpr int kSegments = 30;

struct State {
    double leftAngle = 0;     // degrees, the hubs' turn
    double rightAngle = 0;    // degrees
    double leftFraction = 1;  // 0 … 1
    std::vector<double> levels{0, 0};
    std::vector<double> peaks{0, 0};
    bool playing = false;
    // The turn each pack's wobble is drawn at where it is not its hub's: a
    // view keeps the packs as last shown while only the hubs repaint.
    std::optional<double> leftPackAngle, rightPackAngle;
};

// Pack radius in design units for a share f of the tape: 46 empty … 128 full.
double packRadius(double f);
// Zone of segment i: 0 green, 1 amber, 2 red.
int zone(int segment);
// Whether segment i of a bar at level v with peak q is lit (bar or marker).
bool segmentLit(int segment, double v, double q);

// The parts of the deck fitted into `bounds` that change between frames:
// the reels in their window, the LED bars and the lamp, with their glow.
QRegion movingArea(const QRectF& bounds);
QRegion reelArea(const QRectF& bounds);
QRegion lightArea(const QRectF& bounds);
// Reel `reel`'s hub (0 left, 1 right) with its shadow, inside reelArea().
QRegion hubArea(const QRectF& bounds, int reel);

// What of the deck fitted into `bounds` at `dpr` device pixels a unit looks
// different in `now` than in `shown`: a hub when its turning holes moved by
// a device pixel, the reels' whole window when a pack's edge did, each
// segment that went on or off and the lamp when it changed, with their
// glow; empty when nothing did.
QRegion changedArea(const State& shown, const State& now, const QRectF& bounds, double dpr);

// Draws the deck fitted into `bounds`.
void paint(QPainter& p, const QRectF& bounds, const State& state);

// Paints as paint() does, keeping the scaled deck body, every LED segment
// lit and dim, the tape texture at device size, each hub by rotation step
// and the packs as they stand, so that a frame copies the packs, the hubs
// and the segments and draws their glow and the lamp. On the pixel grid (here as in paint())
// a hub is drawn at the nearest of its steps, a quarter of a device pixel
// apart along its rim.
struct DiscShadows;
struct Layers {
    MeterLayer body, lit, dim;
    MeterLayer packs{MeterLayer::Cover::whole};  // the reels' window with the packs as `State` keeps them, without the hubs
    std::array<double, 3> packsLook{};  // the packs' turns and the left share of the tape that `packs` shows
    std::shared_ptr<DiscShadows> discs;
    // With `dirty` (the painter's units) it draws only the parts that lie there.
    void paint(QPainter& p, const QRectF& bounds, const State& state, const QRegion& dirty = {});
    void drop();
};

}  // namespace quavel::TapeDeckView
