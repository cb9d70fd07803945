#pragma once
// The playlists section of the main window's sidebar: a "Listas" header with
// a menu to make a new playlist or import playlist files, one row per
// playlist in the store's order (its number of entries, grouped, when it has
// any), or "Sin listas todavía". A row selects its playlist; its menu renames,
// duplicates, exports or deletes it (after a confirmation). The rows follow
// every change of the store, wherever it comes from. Main thread.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Records/Uuid.h"
#include "UI/Shell/Sidebar.h"

class QListWidgetItem;
class QMenu;
class QToolButton;
class QWidget;

namespace quavel {

class Library;
class PlaylistStore;

class PlaylistsSidebarSection : public QObject {
    Q_OBJECT
public:
    struct Dialogs {
        // The rename alert: the field's text on "Aceptar", none on "Cancelar".
        std::function<std::optional<std::string>(QWidget* parent, const std::string& name)> rename;
        // The delete confirmation, naming the list: true on "Eliminar".
        std::function<bool(QWidget* parent, const std::string& name)> confirmDelete;
    };
    // Qt's input dialog and message box.
    static Dialogs alertDialogs();

    struct Services {
        PlaylistStore* store = nullptr;  // PlaylistStore::shared()
        Library* library = nullptr;      // handed to the file commands; may be null
        Dialogs dialogs = alertDialogs();
        // The file commands; empty: PlaylistFiles' own with the library.
        std::function<void()> importFiles;
        std::function<void(const Uuid&)> exportList;
    };

    PlaylistsSidebarSection(Sidebar& sidebar, Sidebar::Selection& selection, Services services,
                            QObject* parent = nullptr);

    // The playlists' rows as shown: name and count text.
    std::vector<std::pair<QString, QString>> rows() const;
    // True while "Sin listas todavía" shows.
    bool showsEmptyNote() const { return emptyNote_ != nullptr; }
    QToolButton& addButton() const { return *addButton_; }
    // The header's menu and a playlist row's menu (the caller owns them).
    QMenu* headerMenu(QWidget* parent);
    QMenu* rowMenu(const Uuid& id, QWidget* parent);

    // The menus' actions.
    void newList();
    void rename(const Uuid& id);
    void duplicate(const Uuid& id);
    void confirmDelete(const Uuid& id);

private:
    void rebuild();
    QWidget* dialogParent() const;

    Sidebar& sidebar_;
    Sidebar::Selection& selection_;
    PlaylistStore& store_;
    Services services_;
    QListWidgetItem* header_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QListWidgetItem* emptyNote_ = nullptr;
    std::vector<std::pair<Uuid, QListWidgetItem*>> rows_;
    // What the rows show, to skip rebuilding when the store's change left them as they are.
    std::vector<std::tuple<Uuid, std::string, size_t>> shown_;
    bool built_ = false;
    // The rename alert's text; kept between alerts, set before each.
    std::string newName_;
};

}  // namespace quavel
