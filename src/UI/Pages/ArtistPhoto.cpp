/*
 * Shows a round picture for a name, either through a child cover view or as an image painted here.
 * take() copies what the portrait store has cached and hides the cover view once there is an
 * image; it runs at construction and again when the store reports this name loaded. The first show
 * without an image makes a request, which the destructor gives back.
 */
#include "UI/Pages/ArtistPhoto.h"

#include <QPainter>
#include <QPainterPath>

#include "Library/ArtistPortraits.h"
#include "UI/Kit/ArtworkView.h"

namespace quavel {
ArtistPhoto::ArtistPhoto(const PageContext& context, std::string name, std::optional<Track> cover, int size,
                         ArtistPortraits* portraits, QWidget* parent)
    : QWidget(parent), portraits_(portraits ? *portraits : ArtistPortraits::shared()), name_(std::move(name)) {
    setFixedSize(size, size);
    fallback_ = new ArtworkView(std::move(cover), 360, size / 2.0, this, context.artwork);
    fallback_->setAlwaysDark(true);
    fallback_->setGeometry(rect());
    fallback_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&portraits_, &ArtistPortraits::loaded, this, [this](const QString& loaded) {
        if (loaded.toStdString() == name_) take();
    });
    take();
}

ArtistPhoto::~ArtistPhoto() {
    if (asked_) portraits_.release(name_);
}

void ArtistPhoto::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // asked_ limits the widget to one request over repeated shows, so the single release in the
    // destructor balances it.
    if (image_ || asked_) return;
    asked_ = true;
    portraits_.request(name_);
}

void ArtistPhoto::take() {
    image_ = portraits_.cached(name_);
    fallback_->setVisible(!image_);
    update();
}

void ArtistPhoto::paintEvent(QPaintEvent*) {
    if (!image_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    // Fill the circle, cropping the longer side.
    const QSizeF source = image_->size();
    // A 600x400 image in a 168 px circle takes max(0.28, 0.42) = 0.42, so it is drawn 252x168 and
    // loses 42 px on each side.
    const double scale = std::max(width() / source.width(), height() / source.height());
    const QSizeF drawn = source * scale;
    p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()),
                *image_);
}

}  // namespace quavel
