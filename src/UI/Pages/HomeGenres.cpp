/*
 * Fills a grid with clickable genre tiles that paint themselves from covers loaded in the
 * background. setShelves compares the new shelves with the last ones and replaces all tiles only
 * on a difference, which keeps loaded covers when nothing changed. A tile asks the artwork store
 * for one image per album and paints a plain cell until it arrives. Hovering drives a single
 * animated value, from 0 to 1, that sets the covers' zoom and the outline. A click passes the
 * genre's name to the page's navigation callback.
 */
#include "UI/Pages/HomeGenres.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <limits>

#include "Library/ArtworkStore.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/TextFit.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

// One genre: its covers side by side in gray under a copper-to-magenta tint
// and a darkening from the top, the name and the count over them; hovering
// zooms the covers a little and outlines the tile in copper.
class GenreTile : public QWidget {
public:
    GenreTile(const PageContext& context, const Genres::Shelf& shelf, QWidget* parent)
        : QWidget(parent), navigate_(context.navigate), name_(shelf.name), count_(shelf.count),
          fade_(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("GenreTile"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // As wide as the grid's column: the grid takes its columns from its room.
        setFixedHeight(HomeGenres::kTileHeight);
        fade_->setDuration(250);
        fade_->setEasingCurve(QEasingCurve::OutCubic);
        // The painted hover_ changes only here, so each animation step is followed by a repaint.
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            hover_ = v.toDouble();
            update();
        });
        ArtworkStore& store = context.artwork ? *context.artwork : ArtworkStore::shared();
        // The slots exist before the first request, so each callback can write to its own index,
        // in whatever order the images arrive.
        covers_.resize(shelf.covers.size());
        for (size_t i = 0; i < shelf.covers.size(); ++i) {
            const Album& album = shelf.covers[i];
            // An album without tracks has nothing to ask for; its slot stays null and is painted
            // as a plain cell.
            if (album.tracks().empty()) continue;
            store.imageAsync(album.tracks().front(), 360, this, [this, i](std::optional<QImage> image) {
                // Converting once on arrival spares each repaint the work. Without an image the
                // slot stays null.
                if (image) covers_[i] = image->convertToFormat(QImage::Format_Grayscale8);
                update();
            });
        }
    }

protected:
    void enterEvent(QEnterEvent*) override { fadeTo(1); }
    void leaveEvent(QEvent*) override { fadeTo(0); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left button let go inside the tile counts, so dragging off it before release
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && navigate_)
            navigate_(GenreRef{name_});
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        // All that follows is drawn as plain rectangles, and this clip gives them the rounded
        // corners. It also cuts off what the zoom pushes outside.
        p.setClipPath(shape);
        p.fillRect(rect(), HomeStyle::card());
        // The strip of covers, zoomed around its centre while hovered.
        p.save();
        // At full hover the scale is 1.04: a tile 300 wide grows by 12, 6 on each side.
        const double zoom = 1 + 0.04 * hover_;
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(zoom, zoom);
        p.translate(-width() / 2.0, -height() / 2.0);
        // Counting at least one cell avoids dividing by zero when the shelf has no covers.
        const double cell = double(width()) / double(std::max<size_t>(1, covers_.size()));
        for (size_t i = 0; i < covers_.size(); ++i) {
            const QRectF target(cell * double(i), 0, cell, height());
            if (covers_[i].isNull()) {
                p.fillRect(target, QColor(60, 56, 62));
                continue;
            }
            const QSizeF source = covers_[i].size();
            // The larger ratio makes the image fill the cell in both directions, and the excess is
            // cropped evenly. For a 360 by 360 image in a cell 100 by 200 the scale is 200/360, so
            // the middle 180 by 360 is drawn, starting at x = 90.
            const double scale = std::max(target.width() / source.width(), target.height() / source.height());
            const QSizeF part(target.width() / scale, target.height() / scale);
            p.drawImage(target, covers_[i],
                        QRectF((source.width() - part.width()) / 2, (source.height() - part.height()) / 2, part.width(),
                               part.height()));
        }
        // Ends the zoom, so tint and caption keep their size; the clip was set before save and
        // stays in force.
        p.restore();
        QLinearGradient tint(rect().topLeft(), rect().bottomRight());
        QColor copper = HomeStyle::copper(), magenta = HomeStyle::magenta();
        copper.setAlphaF(0.35f);
        magenta.setAlphaF(0.45f);
        tint.setColorAt(0, copper);
        tint.setColorAt(1, magenta);
        // Multiplying colours the gray covers by their brightness: white takes on the tint, black
        // stays black.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(rect(), tint);
        // Normal painting has to be back before the caption, because white text multiplied onto
        // the covers would leave no mark.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QLinearGradient shade(0, 0, 0, height());
        // The shade goes from about 15 % black at the top to about 70 % at the bottom.
        shade.setColorAt(0, QColor(0, 0, 0, 38));
        shade.setColorAt(1, QColor(0, 0, 0, 179));
        p.fillRect(rect(), shade);
        paintCaption(p);
        // The outline is centred on the clip's own edge, so with the clip still on its outer half
        // would be cut away.
        p.setClipping(false);
        QColor outline = HomeStyle::copper();
        outline.setAlphaF(0.6f);
        // The outline does not blend; it switches colour once the fade passes the halfway point.
        p.setPen(QPen(hover_ > 0.5 ? outline : HomeStyle::line(), 1));
        p.drawPath(shape);
    }

private:
    void paintCaption(QPainter& p) {
        QFont nameFont = Fonts::text(30, QFont::Black);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
        // Leaves 22 pixels free on each side, matching the x of the text boxes below.
        const int textWidth = width() - 44;
        // Shrinks down to 55 % to fit two lines, then cuts the second.
        const QString full = QString::fromStdString(name_);
        // Tries 30, 29 and so on down to 17, as 16 is below the limit of 16.5. If no size fits,
        // the font stays at 17.
        for (double size = 30; size >= 30 * 0.55; size -= 1) {
            nameFont.setPixelSize(int(size));
            if (TextFit::fits(full, nameFont, textWidth, 2)) break;
        }
        const QString name = TextFit::lines(full, nameFont, textWidth, 2);
        QFont countFont = Fonts::mono(11, QFont::DemiBold);
        countFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        const QFontMetrics nm(nameFont), cm(countFont);
        // The box is 10000 high so that only the width limits the wrapping; the result is then
        // capped at two lines.
        const QRect nameBox = nm.boundingRect(QRect(22, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, name);
        const int nameHeight = std::min(nameBox.height(), 2 * nm.lineSpacing());
        // Centres name, gap of 6 and count as one block: in a height of 150, with 70 for the name
        // and 14 for the count, it starts at 30.
        const int top = (height() - nameHeight - 6 - cm.height()) / 2;
        // A soft shadow under the caption keeps it legible on light covers.
        for (int pass = 0; pass < 2; ++pass) {
            const QPointF off = pass == 0 ? QPointF(0, 1) : QPointF(0, 0);
            p.setFont(nameFont);
            p.setPen(pass == 0 ? QColor(0, 0, 0, 150) : Qt::white);
            p.drawText(QRectF(22, top, textWidth, nameHeight).translated(off), Qt::AlignHCenter | Qt::TextWordWrap, name);
            p.setFont(countFont);
            p.setPen(pass == 0 ? QColor(0, 0, 0, 150) : HomeStyle::amber());
            p.drawText(QRectF(22, top + nameHeight + 6, textWidth, cm.height()).translated(off), Qt::AlignHCenter,
                       HomeGenres::countText(count_));
        }
    }

    // Starts from the current value and not from 0 or 1, so a pointer leaving at 0.4 fades back
    // from 0.4 without a jump.
    void fadeTo(double target) {
        fade_->stop();
        fade_->setStartValue(hover_);
        fade_->setEndValue(target);
        fade_->start();
    }

    std::function<void(NavValue)> navigate_;
    std::string name_;
    size_t count_;
    std::vector<QImage> covers_;
    QVariantAnimation* fade_;
    double hover_ = 0;
};

}  // namespace

HomeGenres::HomeGenres(const PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("GenresForYou"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new SectionTitle(PageLook::loc("Según tu biblioteca"), PageLook::loc("Géneros para ti"), this));
    column->addWidget(HomeParts::rule(this));
    // The number of columns has no upper limit of its own; the least tile width and the room
    // decide it.
    grid_ = new AdaptiveGridLayout(kMinTile, std::numeric_limits<int>::max(), kGap, kGap);
    column->addLayout(grid_);
}

QString HomeGenres::countText(size_t albums) {
    return QString::fromStdString(Loc::plural(int64_t(albums), "%@ DISCO", "%@ DISCOS", {std::to_string(albums)}));
}

void HomeGenres::setShelves(const std::vector<Genres::Shelf>& shelves) {
    const auto sameShelf = [](const Genres::Shelf& a, const Genres::Shelf& b) {
        return a.name == b.name && a.count == b.count && a.covers == b.covers;
    };
    // built_ lets the first call through even when it brings no shelves, which would otherwise
    // equal the empty start state.
    if (built_ && shelves.size() == shelves_.size() &&
        std::equal(shelves.begin(), shelves.end(), shelves_.begin(), sameShelf))
        return;
    built_ = true;
    shelves_ = shelves;
    // Deleting a widget also takes it out of the Qt layout that holds it, so the grid needs no
    // separate removal.
    for (QWidget* tile : tiles_) delete tile;
    tiles_.clear();
    for (const auto& shelf : shelves_) {
        tiles_.push_back(new GenreTile(context_, shelf, this));
        grid_->addWidget(tiles_.back());
    }
}

}  // namespace quavel
