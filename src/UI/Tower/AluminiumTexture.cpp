#include "UI/Tower/AluminiumTexture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"

namespace quavel::AluminiumTexture {
namespace {

// A height's pictures: the face and its shadow.
struct Pictures {
    QImage face;
    Shadow shadow;
};

std::map<long long, Pictures>& cache() {
    static std::map<long long, Pictures> pictures;
    return pictures;
}

int gHolds = 0;

// Bumped when the last face goes: a picture asked for before is no longer
// drawn (when it has not begun yet) nor kept. Read by the drawing thread.
std::atomic<unsigned> gRound{0};

// The pictures under way and who waits for each: the face that asked, and
// what to run for it while it lives.
struct Waiter {
    QPointer<const QObject> face;
    std::function<void()> ready;
};
std::map<long long, std::vector<Waiter>>& waiting() {
    static std::map<long long, std::vector<Waiter>> all;
    return all;
}

// The drawing thread: made once for the whole process, like the other
// services' queues, and ended at the end of main (endQueueThreads).
SerialQueue& drawQueue() {
    static auto* queue = new SerialQueue("Quavel.towerFace");
    return *queue;
}

long long keyOf(double height) { return static_cast<long long>(std::trunc(height)); }

// The picture for a key: any thread (it paints on an image of its own).
QImage draw(long long key) {
    QImage picture(int(kWidth * kScale), int(std::max<long long>(key, 0) * kScale), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return picture;
    picture.setDevicePixelRatio(kScale);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, kWidth, double(key));
    return picture;
}

// The shadow for a key, in points: any thread.
Shadow drawShadow(long long key) {
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, kWidth, double(std::max<long long>(key, 0))), 3, 3);
    QRectF area;
    Shadow shadow;
    shadow.picture = MeterPaint::Mask(panel.translated(0, kShadowDrop), kShadowRadius)
                         .blurred(Alu::black(kShadowAlpha), kShadowRadius, area);
    shadow.at = area.topLeft();
    return shadow;
}

// Both pictures for a key; a null face when there is no memory for it.
Pictures drawPictures(long long key) {
    Pictures pictures{draw(key), {}};
    if (!pictures.face.isNull()) pictures.shadow = drawShadow(key);
    return pictures;
}

// The pictures for a key, drawn now when not kept; null when there is no
// memory for them: the next draw tries again instead of showing a bare face for good.
const Pictures& picturesOf(long long key) {
    auto& all = cache();
    if (const auto it = all.find(key); it != all.end()) return it->second;
    Pictures pictures = drawPictures(key);
    if (pictures.face.isNull()) {
        static const Pictures none;
        return none;
    }
    return all.emplace(key, std::move(pictures)).first->second;
}

}  // namespace

double nextShade(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double((state >> 33) & 0xFFFF) / 65535.0;
}

int hairlineCount(double h) {
    int n = 0;
    for (double y = 0; y < h; y += kLinePitch) ++n;
    return n;
}

void paint(QPainter& p, double w, double h) {
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0, Alu::grey(0.94));
    base.setColorAt(0.07, Alu::grey(0.80));
    base.setColorAt(0.5, Alu::grey(0.86));
    base.setColorAt(0.94, Alu::grey(0.75));
    base.setColorAt(1.0, Alu::grey(0.60));
    p.fillRect(QRectF(0, 0, w, h), base);

    std::uint64_t state = kSeed;
    for (double y = 0; y < h; y += kLinePitch) {
        const double r = nextShade(state);
        const double alpha = 0.015 + 0.055 * r;
        p.setPen(QPen(r > 0.5 ? Alu::white(alpha) : Alu::black(alpha), 0.7, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }

    QLinearGradient sheen(0, 0, w, 0);
    sheen.setColorAt(0, Alu::black(0.10));
    sheen.setColorAt(0.12, Alu::black(0));
    sheen.setColorAt(0.34, Alu::white(0.10));
    sheen.setColorAt(0.6, Alu::white(0));
    sheen.setColorAt(1.0, Alu::black(0.10));
    p.fillRect(QRectF(0, 0, w, h), sheen);
}

const QImage& image(double height) { return picturesOf(keyOf(height)).face; }

const Shadow& shadow(double height) { return picturesOf(keyOf(height)).shadow; }

const QImage* kept(double height) {
    const auto it = cache().find(keyOf(height));
    return it == cache().end() ? nullptr : &it->second.face;
}

const Shadow* keptShadow(double height) {
    const auto it = cache().find(keyOf(height));
    return it == cache().end() ? nullptr : &it->second.shadow;
}

void prepare(double height, const QObject* face, std::function<void()> ready) {
    const long long key = keyOf(height);
    if (kept(height)) {
        ready();
        return;
    }
    auto& waits = waiting()[key];
    waits.push_back({face, std::move(ready)});
    if (waits.size() > 1) return;  // under way
    const unsigned round = gRound.load();
    drawQueue().async([key, round] {
        if (gRound.load() != round) return;  // every face that asked is gone
        Pictures pictures = drawPictures(key);
        MainLoop::post([key, round, pictures = std::move(pictures)]() mutable {
            // With no face left to draw it, nothing is kept (nor waited for).
            if (gRound.load() != round) return;
            std::vector<Waiter> waits = std::move(waiting()[key]);
            waiting().erase(key);
            // None (no memory for it): the faces draw it in place instead.
            if (!pictures.face.isNull()) cache().emplace(key, std::move(pictures));
            for (Waiter& wait : waits)
                if (wait.face) wait.ready();
        });
    });
}

bool underWay(double height) { return waiting().count(keyOf(height)) > 0; }

Hold::Hold() { ++gHolds; }

Hold::~Hold() {
    if (--gHolds > 0) return;
    cache().clear();
    waiting().clear();
    ++gRound;
}

int cachedCount() { return int(cache().size()); }

long long cachedBytes() {
    long long bytes = 0;
    for (const auto& [key, pictures] : cache()) bytes += pictures.face.sizeInBytes() + pictures.shadow.picture.sizeInBytes();
    return bytes;
}

}  // namespace quavel::AluminiumTexture
