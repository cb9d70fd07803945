/*
 * Shows the store's playlists as rows and hands the clicked one to a callback. reload() copies the
 * lists into shown_ and builds the rows in the same order, so a row number is also an index into
 * shown_, which pick() relies on. The store is held by reference and must outlive the widget; its
 * changes appear only at the next reload().
 */
#include "UI/Tower/TowerTapePicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

TowerTapePicker::TowerTapePicker(PlaylistStore& store, std::function<void(const Playlist&)> onPick, QWidget* parent)
    : QWidget(parent), store_(store), onPick_(std::move(onPick)) {
    setFixedSize(320, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    auto* title = new QLabel(QString::fromStdString(Loc::translate("Elige la lista que grabas en la cinta")), this);
    title->setFont(Fonts::text(12, QFont::DemiBold));
    layout->addWidget(title);
    empty_ = new QLabel(
        QString::fromStdString(Loc::translate("Aún no tienes listas. Crea una en la biblioteca y vuelve aquí.")), this);
    empty_->setWordWrap(true);
    empty_->setFont(Fonts::text(11));
    empty_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(empty_);
    list_ = new QListWidget(this);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setUniformItemSizes(true);
    layout->addWidget(list_, 1);
    layout->addStretch(0);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
    // Comes last, as it fills the list and shows or hides the note, which must both exist.
    reload();
}

void TowerTapePicker::reload() {
    shown_ = store_.lists();
    list_->clear();
    const QIcon tape = Symbols::icon("recordingtape", palette().color(QPalette::Text));
    for (const Playlist& playlist : shown_) {
        // A row: the tape, the name cut to one line, and the entry count at the right edge.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("tapeRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 3, 4, 3);
        auto* icon = new QLabel(row);
        icon->setPixmap(tape.pixmap(16, 16));
        line->addWidget(icon);
        // Names are the user's: shown as plain text, never as markup.
        auto* name = new ElidedLabel(Qt::ElideRight, 1.0, row);
        name->setObjectName(QStringLiteral("name"));
        name->setTextFormat(Qt::PlainText);
        name->setFullText(QString::fromStdString(playlist.name));
        line->addWidget(name, 1);
        auto* count = new QLabel(QString::number(qlonglong(playlist.paths.size())), row);
        count->setObjectName(QStringLiteral("count"));
        count->setFont(Fonts::mono(10.5));
        count->setForegroundRole(QPalette::PlaceholderText);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(count);
        auto* item = new QListWidgetItem;
        // An item does not take its size from the widget placed on it, so the row's own hint is
        // passed on.
        item->setSizeHint(row->sizeHint());
        // The item must be in the list before it can be given a widget; from then on the list owns
        // both.
        list_->addItem(item);
        list_->setItemWidget(item, row);
    }
    empty_->setVisible(shown_.empty());
    list_->setVisible(!shown_.empty());
}

void TowerTapePicker::pick(int row) {
    // Also turns away −1, which the list returns for an item it does not hold.
    if (row < 0 || row >= int(shown_.size())) return;
    // A copy, because the callback may call reload(), which replaces shown_ and would leave a
    // reference dangling.
    const Playlist playlist = shown_[size_t(row)];
    if (onPick_) onPick_(playlist);
}

}  // namespace quavel
