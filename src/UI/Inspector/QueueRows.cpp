/*
 * Exposes a borrowed vector of tracks as list rows and paints them. The model holds pointers to
 * the queue and to the radio's paths, not copies, so both must outlive it or be replaced through
 * the setters, which also tell the views what changed. The delegate reads tracks straight from the
 * model by row number instead of through item roles. Painting works inwards from the right edge:
 * the format, then the radio mark, then whatever width is left for title and artist.
 */
#include "UI/Inspector/QueueRows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Library/ArtworkStore.h"
#include "Records/AlbumKey.h"
#include "Records/Loc.h"
#include "UI/Inspector/QueueView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {
constexpr double kCover = 40;
// Three pixels for each unit of kCover. The cache key and the request in paint must use the same
// figure, or an image that arrived would not be found under the key looked up.
constexpr double kCoverPixels = 120;
QString q(const std::string& s) { return QString::fromStdString(s); }
QFont formatFont() { return Fonts::mono(10); }
double formatWidth(const Track& t) {
    const QString format = q(t.formatLabel());
    return format.isEmpty() ? 0 : QFontMetricsF(formatFont()).horizontalAdvance(format);
}
}  // namespace

void QueueRows::setQueue(const std::vector<Track>* queue) {
    beginResetModel();
    queue_ = queue;
    endResetModel();
}

// Repaints just the row that lost the mark and the row that gained it. The old row may lie past
// the end after the queue has shrunk, hence the range check.
void QueueRows::setCurrent(std::optional<int> row) {
    if (row == current_) return;
    const auto old = current_;
    current_ = row;
    for (auto r : {old, row})
        if (r && *r >= 0 && *r < rowCount()) emit dataChanged(index(*r), index(*r));
}

// Repaints even when the pointer is the same, since the set behind it may have new contents.
void QueueRows::setRadioPaths(const std::unordered_set<std::string>* paths) {
    radio_ = paths;
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

// Null without a queue or for a row out of range, such as the -1 of an invalid index; data, paint
// and radioMark test for that. The pointer leads into the borrowed vector, so it must not be kept
// across a change of the queue.
const Track* QueueRows::track(int row) const {
    if (!queue_ || row < 0 || size_t(row) >= queue_->size()) return nullptr;
    return &(*queue_)[size_t(row)];
}

// Matches by path, so both rows of a file queued twice carry the mark.
bool QueueRows::fromRadio(int row) const {
    const Track* t = track(row);
    return t && radio_ && radio_->count(t->path) > 0;
}

int QueueRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !queue_ ? 0 : int(queue_->size());
}

QVariant QueueRows::data(const QModelIndex& index, int role) const {
    const Track* t = track(index.row());
    if (!t) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return q(t->displayTitle());
    return {};
}

// Measures the format exactly as paint does, so the mark never overlaps it. With r.right() at 288
// and a format 40 wide, right is 238 and the 12-unit square starts at 226; without a format it
// ends at 288.
QRectF QueueRowDelegate::radioMark(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Track* t = rows_.track(index.row());
    if (!t || !rows_.fromRadio(index.row())) return {};
    const QRectF r = QRectF(option.rect).adjusted(12, 0, -12, 0);
    const double w = formatWidth(*t);
    const double right = w > 0 ? r.right() - w - 10 : r.right();
    return {right - 12, r.center().y() - 6, 12, 12};
}

bool QueueRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && radioMark(option, index).adjusted(-3, -3, 3, 3).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), q(Loc::translate("Elegida por la radio")), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QueueRowDelegate::QueueRowDelegate(const QueueRows& rows, ArtworkStore& covers, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), covers_(covers) {}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, QueueView::kRowHeight};
}

void QueueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Track* t = rows_.track(index.row());
    if (!t) return;
    const bool current = rows_.isCurrent(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = option.rect.adjusted(12, 0, -12, 0);
    if (option.state & QStyle::State_Selected) {
        QPainterPath sel;
        sel.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 8, 8);
        p->fillPath(sel, QColor::fromRgbF(1, 1, 1, 0.06f));
    }

    // Cover.
    const QRectF cover(r.left(), r.center().y() - kCover / 2, kCover, kCover);
    QPainterPath clip;
    clip.addRoundedRect(cover, 6, 6);
    const std::string key = ArtworkStore::cacheKey(albumKey(*t), kCoverPixels);
    const std::optional<QImage> image = covers_.memoryImage(key);
    // Inner save: the clip to the rounded cover must be lifted again before the texts are drawn
    // outside it.
    p->save();
    p->setClipPath(clip);
    if (image && !image->isNull()) {
        // Fills the square and lets the clip cut the rest: an image of 120 by 60 becomes 80 by 40,
        // centred, and loses 20 on each side.
        const QSizeF scaled = QSizeF(image->size()).scaled(cover.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(cover.center().x() - scaled.width() / 2, cover.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height()),
                     *image);
    } else {
        QLinearGradient g(cover.topLeft(), cover.bottomRight());
        g.setColorAt(0, Theme::dyn(ThemePalette::panelHi, true));
        g.setColorAt(1, Theme::dyn(ThemePalette::panel, true));
        p->fillRect(cover, g);
        p->drawPixmap(QPointF(cover.center().x() - 9, cover.center().y() - 9),
                      Symbols::pixmap("opticaldisc", 18, HomeStyle::muted(), p->device()->devicePixelRatioF()));
        // Rows are painted over and over, so only the first miss of a key sends a request. Tracks
        // of one album share the key and thus the request. Keys are not taken out, so a cover that
        // failed is not asked for again by this delegate.
        if (asked_.insert(key).second) {
            // paint is const, but emitting the signal needs a non-const object.
            auto* self = const_cast<QueueRowDelegate*>(this);
            covers_.imageAsync(*t, kCoverPixels, self, [self](std::optional<QImage> img) {
                if (img) emit self->coverArrived();
            });
        }
    }
    if (current) {
        p->fillPath(clip, QColor::fromRgbF(0, 0, 0, 0.45f));
        p->drawPixmap(QPointF(cover.center().x() - 8, cover.center().y() - 8),
                      Symbols::pixmap("waveform", 16, Qt::white, p->device()->devicePixelRatioF()));
    }
    p->restore();

    // Format, at the right end.
    const QString format = q(t->formatLabel());
    double right = r.right();
    if (!format.isEmpty()) {
        const double w = formatWidth(*t);
        p->setFont(formatFont());
        p->setPen(Theme::dyn(ThemePalette::muted, true));
        p->drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignRight, format);
        right -= w + 10;
    }
    if (const QRectF mark = radioMark(option, index); !mark.isEmpty()) {
        p->drawPixmap(mark.topLeft(),
                      Symbols::pixmap("dot.radiowaves.left.and.right", 12, Theme::dyn(ThemePalette::accent, true),
                                      p->device()->devicePixelRatioF()));
        right = mark.left() - 10;
    }

    // Title over artist.
    const double x = cover.right() + 10;
    // Keeps a positive width for eliding when the panel is very narrow.
    const double w = std::max(10.0, right - x);
    const QFont titleFont = Fonts::text(13, current ? QFont::DemiBold : QFont::Normal);
    const QFont artistFont = Fonts::text(11);
    const QFontMetricsF tm(titleFont), am(artistFont);
    // Centres both lines as one block: heights of 16 and 14 with the gap of 2 make 32, so the
    // block starts 16 above the middle. drawText takes a baseline, so each line adds its ascent.
    const double top = r.center().y() - (tm.height() + 2 + am.height()) / 2;
    const QString title = tm.elidedText(q(t->displayTitle()), Qt::ElideRight, w);
    p->setFont(titleFont);
    if (current) {
        const QRectF band(x, top, tm.horizontalAdvance(title), tm.height());
        p->setPen(QPen(QBrush(HomeStyle::grad(band)), 1));
    } else {
        p->setPen(HomeStyle::fg());
    }
    p->drawText(QPointF(x, top + tm.ascent()), title);
    p->setFont(artistFont);
    p->setPen(HomeStyle::muted());
    p->drawText(QPointF(x, top + tm.height() + 2 + am.ascent()),
                am.elidedText(q(t->displayArtist()), Qt::ElideRight, w));
    p->restore();
}

}  // namespace quavel
