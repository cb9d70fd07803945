/*
 * Lists artists as a grid of painted tiles that follows the library and the width of the window.
 * reload() filters the artists into shown_, which the model, the delegate and open() all index by
 * row. Painting looks for a portrait, then for the cover of the row's picture track, then falls
 * back to a symbol; signals from the portrait store and the cover cache repaint the viewport when
 * a picture arrives. Resizing the viewport picks a new tile width, which the delegate and the grid
 * cells share.
 */
#include "UI/Pages/ArtistsView.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Library/ArtistFilter.h"
#include "Library/ArtistPortraits.h"
#include "Library/ArtistTracks.h"
#include "Library/Library.h"
#include "Platform/Text.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

// Height under the picture: a 6 px gap, 18 px for the name and 16 px for the album count, the same
// figures paint() uses.
constexpr int kTextHeight = 6 + 18 + 16;

}  // namespace

// A thin adapter over shown_ that holds no rows of its own, so reset() has to follow each
// replacement of that list.
class ArtistsView::Model : public QAbstractListModel {
public:
    explicit Model(ArtistsView& view) : QAbstractListModel(&view), view_(view) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(view_.shown_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return QString::fromStdString(view_.shown_[size_t(index.row())].name);
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    ArtistsView& view_;
};

// Draws a tile straight from shown_ rather than through the model's data, so index.row() must be a
// valid position in that list.
class ArtistsView::Delegate : public QStyledItemDelegate {
public:
    Delegate(ArtistsView& view) : QStyledItemDelegate(&view), view_(view) {}
    // Side of the square picture in logical pixels; relayout() sets it, and both sizeHint() and
    // paint() depend on it.
    int width = kMinColumn;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(width, width + kTextHeight);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& entry = view_.shown_[size_t(index.row())];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cover(option.rect.topLeft(), QSize(width, width));
        // Up to 160 px wide the radius is half the width and the tile is a circle; at 190 px it
        // stays at 80, which leaves a rounded square.
        const double corner = std::min(80.0, width / 2.0);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cover), corner, corner);
        const double dpr = p->device()->devicePixelRatioF();
        // The artist's picture as everywhere: the portrait once downloaded, else the picture track's cover.
        if (std::optional<QImage> portrait = view_.portraits().cached(entry.name)) {
            p->setClipPath(clip);
            // Fills the tile, cropping the longer side.
            const QSizeF source = portrait->size();
            const double scale = std::max(width / source.width(), width / source.height());
            const QSizeF drawn = source * scale;
            p->drawImage(QRectF(cover.left() + (width - drawn.width()) / 2, cover.top() + (width - drawn.height()) / 2,
                                drawn.width(), drawn.height()),
                         *portrait);
            // The clip has to go before the text is drawn, since the name and count lie below the
            // picture and would be cut away.
            p->setClipping(false);
        } else if (std::optional<QImage> image = [&]() -> std::optional<QImage> {
                       const std::optional<Track>& track = view_.pictureTrack(index.row());
                       // The cover is asked for in device pixels to stay sharp: a 170 px tile at a
                       // ratio of 2 wants a 340 px image. A miss here starts the load, and the
                       // placeholder is painted meanwhile.
                       return track ? view_.covers_->cover(*track, int(width * dpr)) : std::nullopt;
                   }()) {
            image->setDevicePixelRatio(dpr);
            p->setClipPath(clip);
            p->drawImage(cover, *image);
            p->setClipping(false);
        } else {
            QLinearGradient g(cover.topLeft(), cover.bottomRight());
            g.setColorAt(0, Theme::panelHi());
            g.setColorAt(1, Theme::panel());
            p->fillPath(clip, g);
            const int s = width / 3;
            p->drawPixmap(QRect(cover.center().x() - s / 2, cover.center().y() - s / 2, s, s),
                          Symbols::pixmap("music.mic", s, Theme::muted(), dpr));
        }
        const QFont nameFont = Fonts::text(13, QFont::DemiBold);
        p->setFont(nameFont);
        p->setPen(Theme::text());
        // QRect::bottom() is the last row inside the rectangle, so the + 1 steps past the picture
        // before the 6 px gap is added.
        const QRect name(cover.left(), cover.bottom() + 1 + 6, width, 18);
        p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(QString::fromStdString(entry.name), Qt::ElideRight, width));
        p->setFont(Fonts::text(11));
        p->setPen(Theme::muted());
        p->drawText(QRect(cover.left(), name.bottom() + 1, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    ArtistsView::albumsText(entry.albums.size()));
        p->restore();
    }

private:
    ArtistsView& view_;
};

ArtistsView::ArtistsView(const PageContext& context, std::string search, QWidget* parent)
    : QWidget(parent), context_(context), search_(std::move(search)) {
    setObjectName(QStringLiteral("ArtistsView"));
    PageLook::paintBackground(*this);
    covers_ = new CoverCache(360, context_.artwork, this);
    model_ = new Model(*this);
    delegate_ = new Delegate(*this);

    auto* column = new QVBoxLayout(this);
    // Tiles sit centred in their grid cells: the list starts half a gap early so they line up with the header.
    column->setContentsMargins(PageLook::kPadding - kColumnGap / 2, PageLook::kPadding, 0, 0);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->setContentsMargins(kColumnGap / 2, 0, PageLook::kPadding, 0);
    header->addWidget(PageLook::heading(PageLook::loc("Artistas"), this), 0, Qt::AlignBaseline);
    count_ = PageLook::mutedLabel(QString(), this);
    header->addWidget(count_, 0, Qt::AlignBaseline);
    header->addStretch(1);
    column->addLayout(header);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("artistGrid"));
    list_->setViewMode(QListView::IconMode);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(24);
    // The view does not take ownership of its delegate; this one, like the model, is a child of
    // the ArtistsView.
    list_->setItemDelegate(delegate_);
    list_->setModel(model_);
    PageLook::paintBackground(*list_->viewport());
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { open(index.row()); });
    // The viewport is repainted as a whole, because the signal names an album and not a row.
    connect(covers_, &CoverCache::coverReady, list_->viewport(), qOverload<>(&QWidget::update));
    connect(&portraits(), &ArtistPortraits::loaded, list_->viewport(), qOverload<>(&QWidget::update));
    column->addWidget(list_, 1);
    // The tiles follow the grid's own width, the first one it gets included.
    list_->viewport()->installEventFilter(this);

    connect(context_.library, &Library::albumsChanged, this, &ArtistsView::reload);
    // Comes last because it writes to the model and the count label, which must exist by then.
    reload();
}

void ArtistsView::reload() {
    shown_ = ArtistFilter::filter(context_.library->artists(), search_);
    // The picture tracks are keyed by row, and a row may stand for another artist after filtering,
    // so they are dropped together with the old list.
    pictures_.clear();
    model_->reset();
    count_->setText(QString::fromStdString(PageLook::grouped(int64_t(shown_.size()))));
}

// Finds the track on the first call for a row and remembers it, an empty result included, so
// repaints don't search the library's albums again. The returned reference holds until reload()
// clears the map. A row outside the list gives an empty track.
const std::optional<Track>& ArtistsView::pictureTrack(int row) {
    const auto known = pictures_.find(size_t(row));
    if (known != pictures_.end()) return known->second;
    std::optional<Track> track;
    if (row >= 0 && size_t(row) < shown_.size()) {
        const std::string& name = shown_[size_t(row)].name;
        track = ArtistTracks::picture(Text::fold(name), context_.library->albumsBy(name));
    }
    return pictures_.emplace(size_t(row), std::move(track)).first->second;
}

ArtistPortraits& ArtistsView::portraits() const {
    return context_.portraits ? *context_.portraits : ArtistPortraits::shared();
}

QString ArtistsView::countText() const { return count_->text(); }

// Only a count of exactly 1 takes the singular: 1 gives "álbum", while 0 and 2 give "álbumes",
// each then translated.
QString ArtistsView::albumsText(size_t count) {
    const std::string word = Loc::translate(count == 1 ? "álbum" : "álbumes");
    return PageLook::loc("%@ %@", {std::to_string(count), word});
}

void ArtistsView::open(int row) {
    // Does nothing for a row outside the list or when the context has no navigate function.
    if (row < 0 || row >= int(shown_.size()) || !context_.navigate) return;
    context_.navigate(ArtistRef{shown_[size_t(row)].name});
}

bool ArtistsView::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: the event still goes on to the viewport, which needs it for its
    // own layout.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

void ArtistsView::relayout() {
    // The list starts half a gap before the page padding and each cell carries half a gap on both
    // sides of its tile. Taking off these amounts leaves the width from the first tile's left edge
    // to the right padding.
    const int content = list_->viewport()->width() - (PageLook::kPadding - kColumnGap / 2) - kColumnGap;
    delegate_->width = PageLook::columns(content, kMinColumn, kMaxColumn, kColumnGap).width;
    // A 170 px tile gets a cell of 190 by 232: 170 + 20 across, and 170 + 40 + 22 down.
    list_->setGridSize(QSize(delegate_->width + kColumnGap, delegate_->width + kTextHeight + kRowGap));
    list_->doItemsLayout();
}

}  // namespace quavel
