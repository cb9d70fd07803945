#include "UI/Tower/AluminiumTexture.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "UI/Tower/Alu.h"

namespace quavel::AluminiumTexture {
namespace {

std::map<long long, QImage>& cache() {
    static std::map<long long, QImage> images;
    return images;
}

int gHolds = 0;

// The pictures under way and who waits for each.
std::map<long long, std::vector<std::function<void()>>>& waiting() {
    static std::map<long long, std::vector<std::function<void()>>> all;
    return all;
}

SerialQueue& drawQueue() {
    static SerialQueue queue("Quavel.towerFace");
    return queue;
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

const QImage& image(double height) {
    const long long key = keyOf(height);
    auto& images = cache();
    if (const auto it = images.find(key); it != images.end()) return it->second;
    QImage picture = draw(key);
    if (picture.isNull()) {
        // Nothing kept: the next draw tries again instead of showing a bare face for good.
        static const QImage none;
        return none;
    }
    return images.emplace(key, std::move(picture)).first->second;
}

const QImage* kept(double height) {
    const auto it = cache().find(keyOf(height));
    return it == cache().end() ? nullptr : &it->second;
}

void prepare(double height, std::function<void()> ready) {
    const long long key = keyOf(height);
    if (kept(height)) {
        ready();
        return;
    }
    auto& waits = waiting()[key];
    waits.push_back(std::move(ready));
    if (waits.size() > 1) return;  // under way
    drawQueue().async([key] {
        QImage picture = draw(key);
        MainLoop::post([key, picture = std::move(picture)]() mutable {
            std::vector<std::function<void()>> waits = std::move(waiting()[key]);
            waiting().erase(key);
            // With no face left to draw it, nothing is kept.
            if (gHolds == 0 || picture.isNull()) return;
            cache().emplace(key, std::move(picture));
            for (auto& ready : waits) ready();
        });
    });
}

bool underWay(double height) { return waiting().count(keyOf(height)) > 0; }

Hold::Hold() { ++gHolds; }

Hold::~Hold() {
    if (--gHolds == 0) cache().clear();
}

int cachedCount() { return int(cache().size()); }

long long cachedBytes() {
    long long bytes = 0;
    for (const auto& [key, picture] : cache()) bytes += picture.sizeInBytes();
    return bytes;
}

}  // namespace quavel::AluminiumTexture
