/*
 * Lays out a heading row over a table and ties the table to its model and the player. A header
 * click gives the model a new order, and a change of the player gives it a new current id; the
 * model answers with signals that the view follows. A model reset wipes the table's selection, so
 * the selected ids are saved on aboutToResort and turned back into rows on resorted. Playing and
 * the track menu both start from display rows, which are looked up in the model at the moment of
 * use.
 */
#include "UI/Pages/TrackTableView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QTableView>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/RowSelection.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/HeaderRow.h"
#include "UI/Pages/TrackColumnWidths.h"
#include "UI/Pages/TrackHeader.h"
#include "UI/Pages/TrackTableModel.h"

namespace quavel {
namespace {

// A cell keeps its own colour on a chosen row (the current title stays in
// the accent): the selection is a quiet tint, not a colour of its own text.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call comes first because it puts the model's ForegroundRole colour into the
        // Text brush. Copied any earlier, HighlightedText would get the table's general text
        // colour instead.
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setBrush(QPalette::HighlightedText, option->palette.brush(QPalette::Text));
    }

public:
    // A text cut to its column shows whole in its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip) {
            QStyleOptionViewItem item = option;
            // The option passed in does not yet hold the cell's text and font. Both are needed to
            // measure the width as it is drawn, since some columns use the mono font.
            initStyleOption(&item, index);
            const QWidget* widget = item.widget;
            const QStyle* style = widget ? widget->style() : QApplication::style();
            // The room the style elides the text to: its rectangle less a margin at each end.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            // With a frame margin of 2 the margin is 3, so a text rectangle 100 wide leaves room
            // for 94. A text that fits goes on to the base class, which finds no tooltip in the
            // model and shows none.
            const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width() - 2 * margin;
            if (!item.text.isEmpty() && item.fontMetrics.horizontalAdvance(item.text) > room) {
                QToolTip::showText(event->globalPos(), item.text, view, view->visualRect(index));
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// The "Formato" cell: the format badge in its tier colour.
class FormatBadgeDelegate : public CellDelegate {
public:
    using CellDelegate::CellDelegate;
    // Draws the cell in two layers: the style paints the item with its text cleared, then the
    // badge goes on top. Text and colour come from the model's display and foreground roles, so
    // the badge follows the same data as an ordinary cell.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row's background (selection, alternate rows) without the cell's text.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, p, widget);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
        const QSize s = FormatBadge::sizeFor(text);
        const QRect r = option.rect;
        // QRect::center() is in whole pixels: in a row 24 high starting at 0 it gives 11, so a
        // badge 16 high starts at 3.5. The left inset is 6.
        FormatBadge::paint(*p, QRectF(r.left() + 6, r.center().y() - s.height() / 2.0 + 0.5, s.width(), s.height()),
                           text, color);
    }
};

}  // namespace

TrackTableView::TrackTableView(const PageContext& context, std::vector<Track> tracks, const QString& title,
                               QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("TrackTableView"));
    PageLook::paintBackground(*this);
    model_ = new TrackTableModel(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new HeaderRow(10, this);
    header->layout()->setContentsMargins(PageLook::kPadding, 24, PageLook::kPadding, 14);
    header->addLead(PageLook::heading(title, this));
    summary_ = PageLook::mutedLabel(QString(), this);
    header->addLead(summary_);
    playAll_ = new QPushButton(Symbols::icon("play.fill", ThemePalette::text, 14), PageLook::loc("Reproducir todo"), this);
    // The rows are fetched at the click, so the player gets the order shown at that moment,
    // starting with the top row.
    connect(playAll_, &QPushButton::clicked, this, [this] { context_.player->play(model_->rows(), 0); });
    header->addControl(playAll_);
    column->addWidget(header);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("trackTable"));
    // Replaces the table's own header, so it must come before anything is set on
    // horizontalHeader() or measured from it.
    table_->setHorizontalHeader(new TrackHeader(table_));
    table_->setModel(model_);
    table_->setItemDelegate(new CellDelegate(table_));
    table_->setItemDelegateForColumn(int(TrackColumn::format), new FormatBadgeDelegate(table_));
    RowSelection::apply(*table_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTabKeyNavigation(false);  // the arrows move in the table; Tab goes on to the next control
    table_->setFrameShape(QFrame::NoFrame);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* h = table_->horizontalHeader();
    // A header made outside QTableView starts out unclickable, and without this sectionClicked
    // would not be sent and sortBy would not run.
    h->setSectionsClickable(true);
    // Only the mark is switched on. The table's own sorting stays off, so the order changes
    // through sortBy alone.
    h->setSortIndicatorShown(true);
    h->setHighlightSections(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const struct {
        TrackColumn column;
        int width;
        QHeaderView::ResizeMode mode;
    } widths[] = {{TrackColumn::number, 34, QHeaderView::Fixed},
                  {TrackColumn::year, 48, QHeaderView::Fixed},
                  {TrackColumn::duration, 64, QHeaderView::Fixed},
                  {TrackColumn::format, 110, QHeaderView::Interactive}};
    // The year column asks for 48; if its title needed 55 it would get 55. Sections exist only
    // once the model is set, so this has to follow setModel.
    for (const auto& w : widths) {
        h->setSectionResizeMode(int(w.column), w.mode);
        // Never narrower than its title needs, in the language in use (the sort mark needs no room).
        h->resizeSection(int(w.column), std::max(w.width, h->sectionSizeHint(int(w.column))));
    }
    h->setMinimumSectionSize(30);
    // Title, artist and album share the rest, as the user drags their edges.
    widths_ = new TrackColumnWidths(*table_, context_.settings ? *context_.settings : Settings::shared());
    connect(h, &QHeaderView::sectionClicked, this, &TrackTableView::sortBy);
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) { activate(index.row()); });
    // For a scroll area such as this table the position is in viewport coordinates, which is what
    // indexAt takes and why the viewport maps it to the screen.
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = table_->indexAt(pos);
        QMenu* menu = menuFor(index.isValid() ? index.row() : -1, this);
        if (!menu) return;
        // popup() returns at once, so the menu has to delete itself when it closes. Otherwise each
        // right click would leave one behind until the view is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table_->viewport()->mapToGlobal(pos));
    });
    column->addWidget(table_, 1);

    // The selection follows its tracks across every change of the rows.
    connect(model_, &TrackTableModel::aboutToResort, this, [this] { keptSelection_ = selectedIds(); });
    connect(model_, &TrackTableModel::resorted, this, &TrackTableView::showRows);
    connect(context_.player, &Player::changed, this, &TrackTableView::followPlayer);
    // Comes after the connections because a short list is sorted within this call, and showRows
    // must already be listening to fill in the summary and set the button. A long list leaves the
    // table empty until its sort is done.
    setTracks(std::move(tracks));
    // Player::changed reports only later changes, so the track already current is marked here.
    followPlayer();
}

// The widths watch the table's viewports and call into the table: they go
// while the table is still whole, not among its children after its own part.
TrackTableView::~TrackTableView() { delete widths_; }

// The sort mark follows the order asked for, so for a long list it can be ahead of the rows, which
// change when the sort is applied.
void TrackTableView::setTracks(std::vector<Track> tracks) {
    model_->setTracks(std::move(tracks));
    showOrder();
}

void TrackTableView::showRows() {
    restoreSelection(keptSelection_);
    keptSelection_.clear();
    summary_->setText(model_->summary());
    playAll_->setEnabled(model_->rowCount() > 0);
}

// Only the first key of the order gets a mark. The order must hold at least one key, as front() is
// undefined on an empty one.
void TrackTableView::showOrder() {
    const TrackSortKey first = model_->order().front();
    table_->horizontalHeader()->setSortIndicator(int(first.column),
                                                 first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString TrackTableView::summaryText() const { return summary_->text(); }

void TrackTableView::sortBy(int column) {
    model_->setOrder(TrackOrder::clicked(model_->order(), TrackTableModel::column(column)));
    showOrder();
}

std::vector<int64_t> TrackTableView::selectedIds() const {
    std::vector<int64_t> ids;
    if (!table_->selectionModel()) return ids;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows()) ids.push_back(model_->row(i.row()).id);
    return ids;
}

// Ids whose tracks have left the list are skipped. Each range spans all columns, because
// selectedRows and isRowSelected count a row only when it is selected across its whole width. The
// single ClearAndSelect call replaces the old selection in one step, and an empty list of ids
// clears it.
void TrackTableView::restoreSelection(const std::vector<int64_t>& ids) {
    QItemSelection selection;
    for (int64_t id : ids) {
        const int r = model_->rowOf(id);
        if (r >= 0) selection.select(model_->index(r, 0), model_->index(r, TrackTableModel::kColumns - 1));
    }
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// With rows 5, 2 and 9 selected, a click on 5 gives the tracks of 2, 5 and 9, while a click on 7
// gives that of 7 alone. The set is there for the sorting, since selectedRows promises no display
// order.
std::vector<Track> TrackTableView::menuTracks(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    std::set<int> rows;
    const bool selected = table_->selectionModel()->isRowSelected(row, {});
    if (selected) {
        for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.insert(i.row());
    } else {
        rows.insert(row);
    }
    std::vector<Track> out;
    for (int r : rows) out.push_back(model_->row(r));  // display order
    return out;
}

QMenu* TrackTableView::menuFor(int row, QWidget* parent) const {
    const auto tracks = menuTracks(row);
    if (tracks.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    TrackActions::populate(*menu, tracks, context_.targets());
    return menu;
}

// rows() is in display order, so the row number is also the starting position in the list handed
// to the player.
void TrackTableView::activate(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    context_.player->play(model_->rows(), row);
}

// No current track clears the mark. The model ignores an unchanged id, so player changes that keep
// the track repaint nothing.
void TrackTableView::followPlayer() {
    const auto current = context_.player->currentTrack();
    model_->setCurrent(current ? std::optional<int64_t>(current->id) : std::nullopt);
}

}  // namespace quavel
