/*
 * Keeps the sidebar's playlist rows in step with the store and runs the commands of their menus. A
 * command asks its dialog if it needs one, then changes the store; the store's listsChanged signal
 * leads to rebuild(), which remakes the rows, so no command touches a row itself. rows_ maps each
 * playlist's id to its sidebar item, and shown_ holds the values those items were made from.
 * Dialogs and file commands come in through Services, with defaults filled in by the constructor.
 */
#include "UI/Playlists/PlaylistsSidebarSection.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "Records/SessionLocale.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Playlists/PlaylistFiles.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/SidebarRowDelegate.h"

namespace quavel {
namespace {

// Runs modally and returns the text as typed, blank or not; nullopt stands for every way out other
// than accepting, so callers can tell an empty name from a cancelled dialog.
std::optional<std::string> renameInDialog(QWidget* parent, const std::string& name) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(loc("Renombrar lista"));
    dialog.setLabelText(QString());
    dialog.setTextValue(QString::fromStdString(name));
    // The title says what the field is for: no empty label line above it.
    if (auto* label = dialog.findChild<QLabel*>()) label->hide();
    dialog.setOkButtonText(loc("Aceptar"));
    dialog.setCancelButtonText(loc("Cancelar"));
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        field->setPlaceholderText(loc("Nombre"));
        // The dialog's layout sets its width from its content: the field is as wide as the title needs.
        const QMargins frame = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        // widthForTitle gives a width for the whole dialog, so the layout's side margins come off
        // before it is applied to the field. With a result of 300 and margins of 11 on each side,
        // the field gets at least 278.
        field->setMinimumWidth(WindowFit::widthForTitle(dialog.windowTitle()) - frame.left() - frame.right());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

bool confirmInDialog(QWidget* parent, const std::string& name) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(loc("¿Eliminar la lista?"));
    // The list it deletes, by name; shown as plain text whatever the name holds.
    box.setTextFormat(Qt::PlainText);
    box.setText(loc("¿Eliminar la lista «%@»?", {name}));
    box.setInformativeText(loc("Solo se borra la lista; tus archivos de música no se tocan."));
    QPushButton* cancel = box.addButton(loc("Cancelar"), QMessageBox::RejectRole);
    QPushButton* remove = box.addButton(loc("Eliminar"), QMessageBox::DestructiveRole);
    // Enter presses the default button, so a hasty Enter cancels instead of deleting.
    box.setDefaultButton(cancel);
    // A message box sizes itself to its texts: a strut across it keeps its title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(WindowFit::widthForTitle(box.windowTitle()), 0), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
    // Escape or closing the box counts as the button with the reject role, so anything but a press
    // on "Eliminar" gives false.
    return box.clickedButton() == remove;
}

}  // namespace

PlaylistsSidebarSection::Dialogs PlaylistsSidebarSection::alertDialogs() {
    return Dialogs{renameInDialog, confirmInDialog};
}

// The references are bound first, then the missing file commands are filled in, and only then is
// the header built. rebuild() comes last because it places the rows by the position of header_.
PlaylistsSidebarSection::PlaylistsSidebarSection(Sidebar& sidebar, Sidebar::Selection& selection, Services services,
                                                 QObject* parent)
    : QObject(parent),
      sidebar_(sidebar),
      selection_(selection),
      store_(services.store ? *services.store : PlaylistStore::shared()),
      services_(std::move(services)) {
    // A command the caller supplied is kept. The defaults capture this and work out the dialog's
    // parent when they run, so they use the window the sidebar is in at that moment.
    if (!services_.importFiles)
        services_.importFiles = [this] {
            PlaylistFiles::Services files;
            files.store = &store_;
            files.parent = dialogParent();
            PlaylistFiles::importFiles(services_.library, files);
        };
    if (!services_.exportList)
        services_.exportList = [this](const Uuid& id) {
            PlaylistFiles::Services files;
            files.store = &store_;
            files.parent = dialogParent();
            PlaylistFiles::exportList(id, services_.library, files);
        };

    header_ = sidebar_.insertHeader(sidebar_.playlistsRow(), loc("Listas"));
    // The header's "+" menu, over the header's own text.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    addButton_ = new QToolButton(bar);
    addButton_->setObjectName(QStringLiteral("playlistsAdd"));
    addButton_->setIcon(Symbols::icon("plus", ThemePalette::muted, 14));
    addButton_->setAutoRaise(true);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    // InstantPopup makes the style draw a small arrow beside the icon; the style sheet removes it
    // and the room it takes.
    addButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    addButton_->setToolTip(loc("Nueva lista o importar"));
    addButton_->setMenu(headerMenu(addButton_));
    row->addWidget(addButton_, 0, Qt::AlignBottom);
    sidebar_.setItemWidget(header_, bar);

    sidebar_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&sidebar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = sidebar_.itemAt(pos);
        // The clicked item is looked up by pointer among the playlist rows. The header, the empty
        // note, other sidebar rows and blank space (a null item) match none, so no menu opens
        // there.
        for (const auto& [id, shown] : rows_)
            if (shown == item) {
                QMenu* menu = rowMenu(id, &sidebar_);
                // popup() returns at once, so the menu can't be deleted here; it deletes itself
                // when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(sidebar_.viewport()->mapToGlobal(pos));
                return;
            }
    });
    connect(&store_, &PlaylistStore::listsChanged, this, &PlaylistsSidebarSection::rebuild);
    rebuild();
}

std::vector<std::pair<QString, QString>> PlaylistsSidebarSection::rows() const {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [id, row] : rows_)
        out.emplace_back(row->text(), row->data(SidebarRowDelegate::kCountRole).toString());
    return out;
}

void PlaylistsSidebarSection::rebuild() {
    std::vector<std::tuple<Uuid, std::string, size_t>> next;
    next.reserve(store_.lists().size());
    for (const Playlist& p : store_.lists()) next.emplace_back(p.id, p.name, p.paths.size());
    // Compares id, name and entry count in order, so a rename, a reordering or a new count
    // rebuilds, while swapping two entries inside a list does not. built_ is needed for the first
    // call: with no playlists, next equals the still empty shown_, and the note would never be
    // made.
    if (built_ && next == shown_) return;
    built_ = true;
    shown_ = std::move(next);

    for (const auto& [id, row] : rows_) sidebar_.removeRow(row);
    rows_.clear();
    // Deleting a QListWidgetItem also takes it out of its list widget. The pointer must be cleared
    // afterwards, because showsEmptyNote() tests it and the next rebuild deletes it again.
    delete emptyNote_;
    emptyNote_ = nullptr;

    // Rows go straight below the header: if it sits at row 5, the playlists take rows 6, 7 and so
    // on. The position is read after the old rows are gone, and at ends up one past the last new
    // row.
    int at = sidebar_.row(header_) + 1;
    for (const auto& [id, name, entries] : shown_) {
        QListWidgetItem* row =
            sidebar_.insertRow(at++, QString::fromStdString(name), "music.note.list", SidebarItem::playlist(id));
        // An empty playlist gets an empty string instead of "0".
        row->setData(SidebarRowDelegate::kCountRole, entries > 0 ? SessionLocale::qt().toString(qulonglong(entries)) : QString());
        rows_.emplace_back(id, row);
    }
    if (shown_.empty()) {
        emptyNote_ = new QListWidgetItem(loc("Sin listas todavía"));
        // Enabled but not selectable, so a click on the note can't choose it as if it were a
        // playlist.
        emptyNote_->setFlags(Qt::ItemIsEnabled);
        emptyNote_->setFont(Fonts::text(11));
        emptyNote_->setForeground(Theme::muted());
        sidebar_.insertItem(at, emptyNote_);
    }
    // The row of the selected playlist may have just been replaced by a new item, so the sidebar
    // is asked to show its selection again.
    sidebar_.showSelection();
}

QWidget* PlaylistsSidebarSection::dialogParent() const { return sidebar_.window(); }

QMenu* PlaylistsSidebarSection::headerMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(loc("Lista nueva"), this, &PlaylistsSidebarSection::newList);
    menu->addAction(loc("Importar listas…"), this, [this] { services_.importFiles(); });
    return menu;
}

// The actions hold a copy of the id, not a row or an item, so they still name the right playlist
// if the rows are rebuilt while the menu is open.
QMenu* PlaylistsSidebarSection::rowMenu(const Uuid& id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(loc("Renombrar…"), this, [this, id] { rename(id); });
    menu->addAction(loc("Duplicar"), this, [this, id] { duplicate(id); });
    menu->addAction(loc("Exportar como M3U…"), this, [this, id] { services_.exportList(id); });
    menu->addSeparator();
    menu->addAction(loc("Eliminar lista…"), this, [this, id] { confirmDelete(id); });
    return menu;
}

// The playlist is created and selected before its name is asked for. Cancelling the dialog
// therefore leaves it in the store under the name it was created with.
void PlaylistsSidebarSection::newList() {
    const Playlist made = store_.create(Loc::translate("Lista nueva"), {});
    selection_.set(SidebarItem::playlist(made.id));
    newName_ = made.name;
    if (auto name = services_.dialogs.rename(dialogParent(), newName_)) store_.rename(made.id, *name);
}

void PlaylistsSidebarSection::rename(const Uuid& id) {
    const auto list = store_.list(id);
    // The playlist may have been deleted since the menu opened; the command then does nothing.
    if (!list) return;
    newName_ = list->name;
    // The store trims the name and keeps the old one when it is blank.
    if (auto name = services_.dialogs.rename(dialogParent(), newName_)) store_.rename(id, *name);
}

// Copies the entries under a new name, so "Rock" gives "Rock (copia)". The selection stays where
// it was.
void PlaylistsSidebarSection::duplicate(const Uuid& id) {
    const auto list = store_.list(id);
    if (!list) return;
    store_.create(list->name + Loc::translate(" (copia)"), list->paths);
}

void PlaylistsSidebarSection::confirmDelete(const Uuid& id) {
    const auto list = store_.list(id);
    if (!list || !services_.dialogs.confirmDelete(dialogParent(), list->name)) return;
    const SidebarItem item = SidebarItem::playlist(id);
    // The selection moves to the albums before the playlist is deleted, so it doesn't name a list
    // that has just gone. If something else is selected, it is left alone.
    if (selection_.value() == item) selection_.set(SidebarItem(SidebarItem::Kind::albums));
    store_.deleteList(id);
}

}  // namespace quavel
