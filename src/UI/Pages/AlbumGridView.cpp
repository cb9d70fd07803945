/*
 * Puts a header row over an icon-mode list and turns events on the list's viewport into tile
 * actions. Albums, sort and grouping go into the model, the delegate paints the rows, and the
 * hovered row is kept both here and in the delegate. As tiles are not widgets, one event filter
 * handles hover, clicks, the context menu and resizing, asking the list which index lies under a
 * point. The grouping choice travels through the settings, so a change made elsewhere moves this
 * switch too. Tile width and grid size are worked out again at each viewport resize.
 */
#include "UI/Pages/AlbumGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumTileDelegate.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/HeaderRow.h"
#include "UI/Pages/PageKeys.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

Settings& settingsOf(const PageContext& c) { return c.settings ? *c.settings : Settings::shared(); }

}  // namespace

AlbumGridView::AlbumGridView(const PageContext& context, std::vector<Album> albums, const QString& title,
                             QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("AlbumGridView"));
    PageLook::paintBackground(*this);
    model_ = new AlbumGridModel(this);
    covers_ = new CoverCache(440, context_.artwork, this);
    delegate_ = new AlbumTileDelegate(*covers_, this);

    auto* column = new QVBoxLayout(this);
    // Tiles sit centred in their grid cells: the list starts half a gap early so they line up with the header.
    column->setContentsMargins(kPadding - kColumnGap / 2, kPadding, 0, 0);
    column->setSpacing(18);

    auto* header = new HeaderRow(10, this);
    // The column starts at 28 − 11 = 17, so the header adds the 11 back and its title stands at
    // the full padding of 28.
    header->layout()->setContentsMargins(kColumnGap / 2, 0, kPadding, 0);
    header->addLead(PageLook::heading(title, this));
    count_ = PageLook::mutedLabel(QString(), this);
    header->addLead(count_);
    group_ = new QCheckBox(PageLook::loc("Agrupar ediciones"), this);
    group_->setToolTip(PageLook::loc(
        "Una sola portada para las distintas ediciones de un disco (remaster, deluxe, alta resolución…)"));
    group_->setChecked(PageKeys::groupEditions.read(settingsOf(context_)));
    header->addControl(group_);
    sort_ = new QComboBox(this);
    sort_->setToolTip(PageLook::loc("Ordenar"));
    // The enum value is stored as item data, so setSort and the handler below go by value and not
    // by position in the menu.
    for (const auto& [value, raw] : RawValues<AlbumSort>::cases)
        sort_->addItem(QString::fromStdString(Loc::translate(std::string(raw))), int(value));
    sort_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addControl(sort_);
    column->addWidget(header);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("albumGrid"));
    list_->setViewMode(QListView::IconMode);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    // The list may take one item's size for all, which holds only while every tile has the same
    // size.
    list_->setUniformItemSizes(true);
    // Rows are laid out 400 at a time with the event loop running in between, so a long album list
    // does not block the window.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(400);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(24);
    list_->setMouseTracking(true);
    list_->viewport()->setMouseTracking(true);
    // Mouse, resize and context menu events of a scroll area arrive at its viewport, so the filter
    // sits there and not on the list.
    list_->viewport()->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    list_->setItemDelegate(delegate_);
    list_->setModel(model_);
    PageLook::paintBackground(*list_->viewport());
    column->addWidget(list_, 1);

    connect(covers_, &CoverCache::coverReady, list_->viewport(), qOverload<>(&QWidget::update));
    // If the write reports a change, the handler below finds the switch already in the right state
    // and stops there.
    connect(group_, &QCheckBox::toggled, this, [this](bool on) {
        PageKeys::groupEditions.write(settingsOf(context_), on);
        model_->setGroupEditions(on);
    });
    // Only the switch is moved here; its toggled signal then updates the model.
    connect(&settingsOf(context_), &Settings::changed, this, [this](const std::string& key) {
        if (!PageKeys::groupEditions.is(key)) return;
        const bool on = PageKeys::groupEditions.read(settingsOf(context_));
        if (group_->isChecked() != on) group_->setChecked(on);
    });
    // Connected after the menu is filled, because adding the first entry already changes the
    // current index and would reach the model.
    connect(sort_, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_->setSort(AlbumSort(sort_->itemData(i).toInt())); });

    // The switch got its state before toggled was connected, so the model is told by hand, and
    // before the albums arrive.
    model_->setGroupEditions(group_->isChecked());
    setAlbums(std::move(albums));
}

AlbumGridView::~AlbumGridView() = default;

// A row number means another album once the list changes, so the hover is cleared here and in the
// delegate before the model takes the new albums. The next mouse move sets it again.
void AlbumGridView::setAlbums(std::vector<Album> albums) {
    hovered_ = -1;
    delegate_->setHoveredRow(-1);
    model_->setAlbums(std::move(albums));
    updateCount();
}

// Goes through the menu, whose index change passes the sort to the model, so the two stay in step.
void AlbumGridView::setSort(AlbumSort sort) { sort_->setCurrentIndex(sort_->findData(int(sort))); }

QString AlbumGridView::countText() const { return count_->text(); }

// Counts the albums given and not the rows: 12 albums of which 3 are editions of one disc fill 10
// grouped rows, and the label still says 12.
void AlbumGridView::updateCount() {
    const auto n = int64_t(model_->albums().size());
    count_->setText(QString::fromStdString(Loc::plural(n, "%@ álbum", "%@ álbumes", {PageLook::grouped(n)})));
}

// For a viewport 1000 wide, content is 1000 − 17 − 22 = 961. Tiles and inner gaps that fill it
// make cells 983 wide in total, which leaves 17 free; with the last cell's half gap of 11 that
// gives the right padding of 28.
void AlbumGridView::relayout() {
    // Each grid cell holds a tile and one gap; the last gap and the right padding stay free.
    const int content = list_->viewport()->width() - (kPadding - kColumnGap / 2) - kColumnGap;
    const auto c = PageLook::columns(content, kMinColumn, kMaxColumn, kColumnGap);
    delegate_->setTileWidth(c.width);
    list_->setGridSize(QSize(c.width + kColumnGap, AlbumTilePainter::height(c.width) + kRowGap));
    list_->doItemsLayout();
}

// The early return keeps mouse moves within one tile from repainting the viewport each time.
void AlbumGridView::setHovered(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    delegate_->setHoveredRow(row);
    list_->viewport()->update();
}

// The row must exist, since item() does not check it.
QMenu* AlbumGridView::menuFor(int row, QWidget* parent) const {
    const Album& album = model_->item(row).album;
    auto* menu = new QMenu(parent);
    const TrackActionTargets targets = context_.targets();
    TrackActions::populate(*menu, album.tracks().toVector(), targets);
    TrackActions::addListenLater(*menu, album, targets);
    return menu;
}

void AlbumGridView::click(const QPoint& pos) {
    const QModelIndex index = list_->indexAt(pos);
    if (!index.isValid()) return;
    // A copy, because a reference would point into the model's items, which may be replaced while
    // the player or the navigation is at work.
    const Album album = model_->item(index.row()).album;
    // Cut to the tile's own size, the same one relayout gave the delegate, so a click in the gap
    // around it does nothing.
    const QRect tile(list_->visualRect(index).topLeft(), QSize(delegate_->tileWidth(),
                                                                AlbumTilePainter::height(delegate_->tileWidth())));
    if (!tile.contains(pos)) return;
    if (AlbumTilePainter::playRect(tile).contains(pos)) {
        // The play button plays the album and opens nothing.
        context_.player->play(album.tracks().toVector(), 0);
        return;
    }
    if (context_.navigate) context_.navigate(album);
}

bool AlbumGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseMove: {
            const QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            setHovered(index.isValid() ? index.row() : -1);
            break;
        }
        case QEvent::Leave: setHovered(-1); break;
        // The viewport's own size: the page's, less a scroll bar that comes or goes with the rows.
        case QEvent::Resize: relayout(); break;
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) click(e->position().toPoint());
            break;
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = list_->indexAt(e->pos());
            // A right click on empty space is swallowed without a menu.
            if (!index.isValid()) return true;
            QMenu* menu = menuFor(index.row(), this);
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(e->globalPos());
            return true;
        }
        default: break;
    }
    // Apart from the context menu, the viewport's events are only watched here and still go on to
    // the list.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quavel
