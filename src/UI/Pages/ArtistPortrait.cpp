/*
 * Stacks three layers into one fixed-size widget: a shadow painted by the widget itself, a photo
 * child above it and a ring child on top. All the geometry comes from the look passed in, with the
 * margin equal to the shadow radius on each side.
 */
#include "UI/Pages/ArtistPortrait.h"

#include <QPainter>

#include "Library/ArtistTracks.h"
#include "Library/Library.h"
#include "Platform/Text.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/ArtistPhoto.h"

namespace quavel {

namespace {

// The ring drawn over the photo.
class Ring : public QWidget {
public:
    Ring(double width, double opacity, QWidget* parent) : QWidget(parent), width_(width), opacity_(opacity) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        // A pen is centred on its path, so the box shrinks by half the pen width to keep the whole
        // stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(width_ / 2, width_ / 2, -width_ / 2, -width_ / 2);
        p.setPen(QPen(QBrush(HomeStyle::grad(QRectF(rect()))), width_));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
    }

private:
    double width_, opacity_;
};

}  // namespace

ArtistPortrait::ArtistPortrait(const PageContext& context, const std::string& name, Look look, QWidget* parent)
    : QWidget(parent), look_(look) {
    setObjectName(QStringLiteral("artistPortrait"));
    const int m = margin();
    setFixedSize(look_.size + 2 * m, look_.size + 2 * m);
    photo_ = new ArtistPhoto(context, name, ArtistTracks::picture(Text::fold(name), context.library->albumsBy(name)), look_.size,
                             context.portraits, this);
    photo_->move(m, m);
    auto* ring = new Ring(look_.ring, look_.ringOpacity, this);
    // The ring covers exactly the photo's square, so its outer edge meets the photo's rim.
    ring->setGeometry(m, m, look_.size, look_.size);
    ring->raise();
}

void ArtistPortrait::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int m = margin();
    const int blur = std::max(1, look_.shadowRadius / 2);
    const QImage& shadow = AlbumTilePainter::shadow(look_.size, look_.size / 2.0, blur, look_.shadowOpacity);
    // The shadow image reaches two blur widths past the photo. With the default look the blur is 9
    // and sm is 18, giving a 204 px image at (0, 8).
    const int sm = 2 * blur;
    p.drawImage(QRect(m - sm, m - sm + look_.shadowDrop, look_.size + 2 * sm, look_.size + 2 * sm), shadow);
}

}  // namespace quavel
