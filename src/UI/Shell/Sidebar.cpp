/*
 * Builds a flat list of group headers and rows and keeps its highlight in step with a shared
 * selection. rows_ ties each SidebarItem to its list row, and lookups, counts and highlighting go
 * through it. A user's pick travels from itemSelectionChanged through picked() into the selection;
 * a change of the selection travels back through followSelection(), with following_ set so that
 * the echo isn't stored again. The constructor adds the fixed rows before it asks for counts,
 * because updateCounts() relies on them being there.
 */
#include "UI/Shell/Sidebar.h"

#include "Records/SessionLocale.h"
#include "Records/SmartList.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ShellLibrary.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/SidebarRowDelegate.h"

namespace quavel {

namespace {
// The delegate's count role is Qt::UserRole + 1, so the header mark takes the next number.
constexpr int kHeaderRole = Qt::UserRole + 2;
}

Sidebar::Sidebar(ShellLibrary* library, Selection& selection, QWidget* parent)
    : QListWidget(parent), library_(library), selection_(selection) {
    // setItemDelegate() doesn't take ownership, so the delegate gets the list as its parent.
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Rows and headers keep clear of the column's edges, as in a desktop sidebar.
    setViewportMargins(8, 6, 8, 6);
    // The whole column, margins included, in the list's colour, whatever the appearance.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows fit the column (long titles are cut in the middle): nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setMinimumWidth(200);
    setMaximumWidth(280);
    using K = SidebarItem::Kind;

    addHeader(loc("Biblioteca"));
    addRow(loc("Inicio"), "house", SidebarItem(K::home));
    addRow(loc("Álbumes"), "square.grid.2x2", SidebarItem(K::albums));
    addRow(loc("Artistas"), "music.mic", SidebarItem(K::artists));
    addRow(loc("Pistas"), "music.note.list", SidebarItem(K::tracks));

    // The playlists group is the playlists' own view; its rows go here.
    playlistsRow_ = count();

    // playlistsRow_ was read just before this header went in: with one header and four rows above
    // it is 5, this header's own index. Rows inserted there push the smart lists down.
    addHeader(loc("Listas inteligentes"));
    for (const auto& [list, raw] : RawValues<SmartList>::cases)
        addRow(QString::fromStdString(smartListTitle(list)), smartListSymbol(list), SidebarItem::smart(list));

    addHeader(loc("Herramientas"));
    addRow(loc("Por completar"), "wand.and.stars", SidebarItem(K::review));
    addRow(loc("Duplicados"), "square.on.square", SidebarItem(K::duplicates));
    addRow(loc("Frecuencias"), "chart.bar.xaxis", SidebarItem(K::rates));
    addRow(loc("Carpetas"), "folder", SidebarItem(K::folders));

    connect(this, &QListWidget::itemSelectionChanged, this, &Sidebar::picked);
    // The selection changes on the press and itemClicked comes after the release, so a click that
    // has just picked a row finds it selected here. Headers aren't in rows_, so a click on one
    // never matches.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
        const SidebarItem selected = selection_.value().value_or(SidebarItem(SidebarItem::Kind::home));
        if (row && row == rowOf(selected)) emit selectedRowClicked();
    });
    connect(&selection_, &StateBoxSignals::changed, this, &Sidebar::followSelection);
    if (library_) connect(library_, &ShellLibrary::changed, this, &Sidebar::updateCounts);
    // The signals report later changes only, so the first counts and the first highlight are
    // fetched by hand, once the rows exist.
    updateCounts();
    followSelection();
}

void Sidebar::addHeader(const QString& title) { insertHeader(count(), title); }

QListWidgetItem* Sidebar::insertHeader(int at, const QString& title) {
    auto* item = new QListWidgetItem(title);
    // Without the selectable flag a click can't highlight the header, and moveCursor() passes over
    // it.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(kHeaderRole, true);
    item->setFont(Fonts::text(11, QFont::DemiBold));
    item->setForeground(Theme::muted());
    // Headers below the top are 34 pixels high, which sets their group off from the one above; the
    // header at index 0 keeps its natural height.
    if (at > 0) item->setSizeHint(QSize(0, 34));
    insertItem(at, item);
    return item;
}

void Sidebar::addRow(const QString& title, std::string_view symbol, const SidebarItem& item) {
    insertRow(count(), title, symbol, item);
}

QListWidgetItem* Sidebar::insertRow(int at, const QString& title, std::string_view symbol, const SidebarItem& item) {
    // On the accent-coloured highlight the symbol takes the highlight's text colour.
    auto* row = new QListWidgetItem(Symbols::rowIcon(symbol, ThemePalette::accent, 16), title);
    // The list owns the item from here on. rows_ holds pointers and not indexes, so rows inserted
    // above later don't upset it.
    insertItem(at, row);
    rows_.emplace_back(item, row);
    return row;
}

void Sidebar::removeRow(QListWidgetItem* row) {
    // The entry goes before the item is deleted, so no lookup made during the deletion can return
    // the dying row.
    std::erase_if(rows_, [row](const auto& entry) { return entry.second == row; });
    // Deleting the current row makes Qt move the highlight to a neighbour. The flag stops picked()
    // from storing that neighbour as the user's choice.
    following_ = true;
    delete row;
    following_ = false;
}

QListWidgetItem* Sidebar::rowOf(const SidebarItem& item) const {
    for (const auto& [key, row] : rows_)
        if (key == item) return row;
    return nullptr;
}

QString Sidebar::countText(const SidebarItem& item) const {
    auto* row = rowOf(item);
    return row ? row->data(SidebarRowDelegate::kCountRole).toString() : QString();
}

QString Sidebar::titleText(const SidebarItem& item) const {
    auto* row = rowOf(item);
    return row ? row->text() : QString();
}

// Ordinary rows carry no kHeaderRole value, and an unset one reads as false.
QStringList Sidebar::headers() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kHeaderRole).toBool()) out << item(i)->text();
    return out;
}

std::optional<SidebarItem> Sidebar::highlighted() const {
    for (const auto& [key, row] : rows_)
        if (row->isSelected()) return key;
    return std::nullopt;
}

void Sidebar::pick(const SidebarItem& item) {
    // setCurrentItem() also selects the row, so the change reaches the selection through picked(),
    // as a click's does. An item without a row is ignored.
    if (auto* row = rowOf(item)) setCurrentItem(row);
}

// Lets Qt choose the target, then walks on in the direction of travel to the nearest selectable
// row. Before playlists are added, Down from row 4 meets the header at 5 and lands on 6; Up from
// row 1 meets the header at 0, runs off the list and stays on 1.
QModelIndex Sidebar::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex from = currentIndex();
    QModelIndex to = QListWidget::moveCursor(action, modifiers);
    // MoveEnd counts as upward because it lands on the last row, from where a pickable one can
    // only lie above.
    const bool up = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious ||
                    action == MoveLeft;
    const auto pickable = [this](int r) { return item(r) && (item(r)->flags() & Qt::ItemIsSelectable); };
    int r = to.isValid() ? to.row() : -1;
    while (r >= 0 && r < count() && !pickable(r)) r += up ? -1 : 1;
    return r >= 0 && r < count() ? model()->index(r, 0) : from;
}

void Sidebar::updateCounts() {
    using K = SidebarItem::Kind;
    const auto shown = [](size_t n) { return n > 0 ? SessionLocale::qt().toString(qulonglong(n)) : QString(); };
    const bool have = library_ != nullptr;
    // These three rows must stay for the sidebar's whole life, as rowOf()'s result is used
    // directly. Empty text wipes an earlier count.
    rowOf(SidebarItem(K::albums))->setData(SidebarRowDelegate::kCountRole, have ? shown(library_->albumCount()) : "");
    rowOf(SidebarItem(K::tracks))->setData(SidebarRowDelegate::kCountRole, have ? shown(library_->trackCount()) : "");
    rowOf(SidebarItem(K::folders))
        ->setData(SidebarRowDelegate::kCountRole, have ? shown(library_->folders().size()) : "");
}

void Sidebar::followSelection() {
    following_ = true;
    // None is shown as home.
    auto* row = rowOf(selection_.value().value_or(SidebarItem(SidebarItem::Kind::home)));
    // An item without a row leaves the highlight where it was, until showSelection() runs after
    // the row has been inserted.
    if (row) setCurrentItem(row);
    following_ = false;
}

void Sidebar::picked() {
    if (following_) return;
    // With nothing highlighted the selection keeps its value, and a value it already holds isn't
    // set again.
    if (auto item = highlighted(); item && !(selection_.value() == item)) selection_.set(*item);
}

}  // namespace quavel
