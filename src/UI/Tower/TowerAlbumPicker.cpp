/*
 * Filters the library into a list of albums, paints it and reports the row that was clicked.
 * Typing and search() both end in TowerAlbumList::setAlbums(), which resets the model with the
 * library's matches. The delegate then paints rows straight from the model's album vector and asks
 * it for each cover as it paints. Covers arrive later and are kept by album id, so they survive a
 * change of search.
 */
#include "UI/Tower/TowerAlbumPicker.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"

namespace quavel {
namespace {

constexpr int kRowHeight = 40;

class AlbumRow : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows are 42 high: paint() insets them by 2 above and below, which leaves 38 for the 36-pixel
    // cover with 1 to spare on either side.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {340, kRowHeight + 2}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked, so this delegate works only on a view whose model is the
        // TowerAlbumList itself; a proxy model in between would break it.
        const auto* list = static_cast<const TowerAlbumList*>(index.model());
        const Album& album = list->albums()[size_t(index.row())];
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        const QRect coverRect(r.left(), r.top() + (r.height() - 36) / 2, 36, 36);
        // Painting a row is what requests its cover: the first call returns a null image and
        // starts the load, and the grey box stands in until then.
        const QImage cover = list->cover(index.row());
        QPainterPath clip;
        clip.addRoundedRect(coverRect, 3, 3);
        if (!cover.isNull()) {
            p->setClipPath(clip);
            p->drawImage(coverRect, cover);
            // The clip must go before the texts are drawn, as they lie outside the cover.
            p->setClipping(false);
        } else {
            p->fillPath(clip, option.palette.mid());
        }
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);
        const QString format = album.best() ? QString::fromStdString(album.best()->formatLabel()) : QString();
        p->setFont(Fonts::mono(9.5));
        const int formatW = p->fontMetrics().horizontalAdvance(format);
        p->setPen(secondary);
        p->drawText(QRect(r.right() - formatW, r.top(), formatW, r.height()), Qt::AlignVCenter, format);
        // The title and artist get what the cover and format leave. In a row 340 wide at x 0 with
        // a format 60 wide, the text starts at 49 and is 218 wide, ending 8 short of the format at
        // 275.
        const QRect text(coverRect.right() + 10, r.top(), r.right() - formatW - 8 - coverRect.right() - 10, r.height());
        p->setFont(Fonts::text(12, QFont::Medium));
        p->setPen(option.palette.color(QPalette::Text));
        const QString title = p->fontMetrics().elidedText(QString::fromStdString(album.title()), Qt::ElideRight, text.width());
        p->drawText(text.adjusted(0, 3, 0, -text.height() / 2), Qt::AlignBottom | Qt::AlignLeft, title);
        p->setFont(Fonts::text(10.5));
        p->setPen(secondary);
        const QString artist =
            p->fontMetrics().elidedText(QString::fromStdString(album.artist()), Qt::ElideRight, text.width());
        p->drawText(text.adjusted(0, text.height() / 2 + 1, 0, 0), Qt::AlignTop | Qt::AlignLeft, artist);
        p->restore();
    }
};

}  // namespace

// A full reset, since a new search may change every row; indexes taken before it are no longer
// valid. The loaded covers and the marks of those asked for are kept.
void TowerAlbumList::setAlbums(std::vector<Album> albums) {
    beginResetModel();
    albums_ = std::move(albums);
    endResetModel();
}

// A flat list: rows exist only under the invalid root index.
int TowerAlbumList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(albums_.size()); }

QVariant TowerAlbumList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(albums_.size())) return {};
    const Album& album = albums_[size_t(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(album.title());
    if (role == Qt::ToolTipRole) return QString::fromStdString(album.artist());
    return {};
}

QImage TowerAlbumList::cover(int row) const {
    const Album& album = albums_[size_t(row)];
    const QString key = QString::fromStdString(album.id());
    if (const auto it = covers_.find(key); it != covers_.end()) return *it;
    if (album.tracks().empty() || asked_.contains(key)) return {};
    // Marked before the request, so that repaints during the load don't ask again. The mark also
    // stays when no image comes, so a failed cover is not retried by this model.
    asked_.insert(key, true);
    // cover() is const because painting calls it, but the callback has to store the image and emit
    // a signal.
    auto* self = const_cast<TowerAlbumList*>(this);
    ArtworkStore::shared().imageAsync(album.tracks().front(), 80, self, [self, key](std::optional<QImage> image) {
        if (!image) return;
        self->covers_.insert(key, *image);
        // A search may have replaced the albums during the load, so the row is found again by id.
        // If the album is no longer listed, its cover is just kept for later.
        for (int i = 0; i < int(self->albums_.size()); ++i)
            if (QString::fromStdString(self->albums_[size_t(i)].id()) == key) {
                emit self->dataChanged(self->index(i), self->index(i));
                break;
            }
    });
    return {};
}

// The library is held by reference and must outlive the picker.
TowerAlbumPicker::TowerAlbumPicker(const Library& library, std::function<void(const Album&)> onPick, QWidget* parent)
    : QWidget(parent), library_(library), onPick_(std::move(onPick)) {
    setFixedSize(380, 430);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QString::fromStdString(Loc::translate("Buscar álbum o artista")));
    field_->setClearButtonEnabled(true);
    layout->addWidget(field_);
    model_ = new TowerAlbumList(this);
    view_ = new QListView(this);
    view_->setModel(model_);
    view_->setItemDelegate(new AlbumRow(view_));
    // Lets the view measure one row for all; valid because sizeHint() is the same for each.
    view_->setUniformItemSizes(true);
    view_->setMouseTracking(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(view_);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& q) {
        model_->setAlbums(library_.filteredAlbums(q.toStdString()));
    });
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    // The field has not changed yet, so no signal has filled the list.
    model_->setAlbums(library_.filteredAlbums(""));
}

// QLineEdit emits textChanged only when the text differs, so an equal query is filtered here
// directly, which also picks up changes in the library.
void TowerAlbumPicker::search(const QString& query) {
    if (field_->text() == query)
        model_->setAlbums(library_.filteredAlbums(query.toStdString()));
    else
        field_->setText(query);
}

void TowerAlbumPicker::clear() { search(QString()); }

void TowerAlbumPicker::pick(int row) {
    if (row < 0 || row >= int(model_->albums().size())) return;
    // A copy, because the callback may start a new search, which would replace the vector under a
    // reference.
    const Album album = model_->albums()[size_t(row)];
    if (onPick_) onPick_(album);
}

}  // namespace quavel
