/*
 * Shows the cover of a track's album, or a disc symbol on a gradient while there is none. Loading
 * waits until the view is shown: load() takes the image from the store's memory or asks for it
 * asynchronously, and both ways end in display(). A generation counter, raised by each load, lets
 * an answer for an earlier album be recognised and dropped. A changed cover is requested again
 * without clearing the one on screen.
 */
#include "UI/Kit/ArtworkView.h"

#include <QPainter>
#include <QPainterPath>

#include "Library/ArtworkStore.h"
#include "Records/AlbumKey.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

// Without a store the shared one is used. Only a reference is kept, so a store passed in must
// outlive the view. The key is taken from the member because the parameter has already been moved
// from.
ArtworkView::ArtworkView(std::optional<Track> track, double size, double corner, QWidget* parent, ArtworkStore* store)
    : QWidget(parent),
      store_(store ? *store : ArtworkStore::shared()),
      track_(std::move(track)),
      key_(track_ ? albumKey(*track_) : std::string()),
      size_(size),
      corner_(corner) {
    connect(&store_, &ArtworkStore::artworkChanged, this, &ArtworkView::artworkChanged);
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void ArtworkView::setTrack(std::optional<Track> track) {
    const std::string key = track ? albumKey(*track) : std::string();
    track_ = std::move(track);
    // Another track of the same album keeps the cover, with no request and no repaint.
    if (key == key_) return;
    key_ = key;
    // A hidden view only notes the new key; showEvent loads it later.
    if (isVisible()) load();
}

void ArtworkView::setAlwaysDark(bool on) {
    alwaysDark_ = on;
    update();
}

void ArtworkView::setCorner(double corner) {
    corner_ = corner;
    update();
}

void ArtworkView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void ArtworkView::load() {
    // Raised before anything else, so answers still on their way are outdated even when there is
    // no track now.
    ++generation_;
    if (!track_) return display(std::nullopt);
    if (auto hit = store_.memoryImage(ArtworkStore::cacheKey(key_, size_))) return display(std::move(hit));
    // Removes the previous image first, so the old album's cover does not stand in while the
    // answer is awaited.
    display(std::nullopt);
    request();
}

// Asks the store; the image on screen stays until the answer arrives.
void ArtworkView::request() {
    // The generation is captured by value: a request made at 4 is ignored once another load has
    // raised the counter to 5. Callers make sure that track_ is set.
    store_.imageAsync(*track_, size_, this, [this, generation = generation_](std::optional<QImage> image) {
        if (generation == generation_) display(std::move(image));
    });
}

void ArtworkView::artworkChanged(const std::string& albumKey) {
    if (!track_ || albumKey != key_) return;
    request();
}

void ArtworkView::display(std::optional<QImage> image) {
    // An answer that changes nothing (still no cover, or the same image)
    // leaves the view unpainted.
    const bool same = image_.has_value() == image.has_value() && (!image || image_->cacheKey() == image->cacheKey());
    // Stored even when nothing is repainted. The comparison is by QImage's cache key, which tells
    // shared image data and not equal pixels, so the same cover decoded twice counts as different.
    image_ = std::move(image);
    if (!same) update();
}

void ArtworkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath clip;
    clip.addRoundedRect(bounds, corner_, corner_);
    p.setClipPath(clip);
    // A null image counts as no cover and falls through to the placeholder.
    if (image_ && !image_->isNull()) {
        // Fill: scale so that the shorter side fits, centre, crop the rest.
        const QSizeF scaled = QSizeF(image_->size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        // An image of 200 x 100 in a view of 50 x 50 scales to 100 x 50 and starts at x = -25; the
        // clip path cuts 25 from each side.
        const QRectF target(bounds.center().x() - scaled.width() / 2, bounds.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, *image_);
        return;
    }
    const bool dark = alwaysDark_ || Theme::isDark(palette());
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, Theme::dyn(ThemePalette::panelHi, dark));
    gradient.setColorAt(1, Theme::dyn(ThemePalette::panel, dark));
    p.fillRect(bounds, gradient);
    const int symbol = 28;
    p.drawPixmap(QPointF(bounds.center().x() - symbol / 2.0, bounds.center().y() - symbol / 2.0),
                 Symbols::pixmap("opticaldisc", symbol, Theme::dyn(ThemePalette::muted, dark), devicePixelRatioF()));
}

}  // namespace quavel
