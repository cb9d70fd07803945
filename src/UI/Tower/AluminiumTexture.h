#pragma once
// The brushed-aluminium face of the tower's units: a graded base, one
// hairline every 1.1 points whose shade comes from a fixed-seed generator
// (so every face and every run looks the same), and a side-to-side sheen.
// One picture per whole-point height, drawn at twice the size, and the soft
// shadow such a face casts below it; both kept while a face that draws them
// (a `Hold`) exists: a closed tower keeps none. Main thread; pictures asked
// for ahead are drawn on a thread of its own.

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>

class QObject;
class QPainter;

namespace quavel::AluminiumTexture {

inline constexpr double kWidth = 1000;
inline constexpr double kScale = 2;
inline constexpr double kLinePitch = 1.1;
inline constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ull;

// One step of the 64-bit generator; returns the shade 0…1 of the new state.
double nextShade(std::uint64_t& state);
// How many hairlines a face of height h has (y = 0, 1.1, … below h).
int hairlineCount(double h);
// Draws the face into w × h at the painter's origin.
void paint(QPainter& p, double w, double h);

// The shadow under a face: the face's rounded shape, dropped and blurred.
inline constexpr double kShadowDrop = 5;
inline constexpr double kShadowRadius = 8;
inline constexpr double kShadowAlpha = 0.6;
// Its picture, in points (one pixel a point), to draw with its top-left
// corner at `at` from the face's own.
struct Shadow {
    QImage picture;
    QPointF at;
};

// Held by each face drawn from the pictures; when the last one goes, so do they.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// The picture for a height (its whole points), kScale pixels per point, and
// its shadow; drawn now when not kept.
const QImage& image(double height);
const Shadow& shadow(double height);
// The picture and the shadow for a height when they are kept, else null.
const QImage* kept(double height);
const Shadow* keptShadow(double height);
// Draws the pictures for a height on a thread of its own, unless it is kept
// or under way; `ready` runs on the main thread once it is kept, if `face`
// (the face that asked, which holds a Hold) still exists then. A window
// opening asks for its faces so, and draws them plain until they come,
// instead of holding the main thread while they are drawn. When the last
// Hold goes, what was asked is dropped: not drawn if not begun, never kept.
void prepare(double height, const QObject* face, std::function<void()> ready);
// The picture for a height is being drawn on that thread.
bool underWay(double height);
// How many pictures are kept and their bytes (for the benchmark).
int cachedCount();
long long cachedBytes();

}  // namespace quavel::AluminiumTexture
