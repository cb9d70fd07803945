#pragma once
// The album and artist pages' backdrop: the page colour, the album's cover
// spread over the top of the page, heavily blurred and fading out downwards,
// and a veil of the page colour over it. The blurred layer is worked out once
// per cover and page width and kept; painting only copies it. Main thread.

#include <QImage>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

#include "Records/Track.h"

class QPainter;
class QWidget;

namespace quavel {

class ArtworkStore;

class PageBackdrop : public QObject {
    Q_OBJECT
public:
    struct Look {
        double height = 760;         // of the cover layer and the veil
        double coverOpacity = 0.55;
        double maskMiddle = 0.55;    // the cover's fade: opaque, this, clear
        double veilTop = 0.15;       // the veil's opacity at the top …
        double veilMiddle = 0.55;    // … half-way (none: straight to solid)
        double veilEnd = 0.75;       // where it is solid, as a share of the height
        bool veilHasMiddle = true;
    };

    static constexpr int kCoverSize = 300;
    static constexpr double kBlurRadius = 90;

    // store: the shared cover store when null. Repaints `host` when the cover arrives.
    PageBackdrop(QWidget& host, Look look, ArtworkStore* store = nullptr);

    // The album whose cover spreads behind the page; none: colour and veil only.
    void setTrack(std::optional<Track> track);
    const std::optional<Track>& track() const { return track_; }
    void paint(QPainter& p, int width, int height);
    // How many times a blurred layer was worked out (the cache's misses).
    int blurs() const { return blurs_; }
    bool hasCover() const { return cover_.has_value(); }

    // The cover cropped to fill width × height and blurred, at a fraction of
    // the size (its pixels are later stretched over the area).
    static QImage blurred(const QImage& cover, int width, int height, double radius);

private:
    QWidget& host_;
    Look look_;
    ArtworkStore& store_;
    std::optional<Track> track_;
    std::optional<QImage> cover_;
    uint64_t generation_ = 0;
    QImage layer_;       // the finished cover layer at layerWidth_
    int layerWidth_ = -1;
    int blurs_ = 0;
};

}  // namespace quavel
