#pragma once
// The main window's left column: the sections in four groups (library, the
// user's playlists, smart lists, tools). Picking a row stores its item in the
// window's selection; the highlight follows the selection however it changes.
// A click on the selected row is announced, so the window can return to the
// section's root page.
// The albums, tracks and folders rows show the library's counts with the
// locale's digit grouping (a count of 0 shows nothing). The arrow keys move
// from row to row, over the headers. Main thread.

#include <QListWidget>

#include <optional>
#include <string>
#include <vector>

#include "Records/AppNav.h"
#include "UI/Kit/StateBox.h"

namespace quavel {

class ShellLibrary;

class Sidebar : public QListWidget {
    Q_OBJECT
public:
    using Selection = StateBox<std::optional<SidebarItem>>;

    // library may be null (no counts then).
    Sidebar(ShellLibrary* library, Selection& selection, QWidget* parent = nullptr);

    // The count shown on the item's row, "" when none or no such row.
    QString countText(const SidebarItem& item) const;
    // The title of the item's row, "" when no such row.
    QString titleText(const SidebarItem& item) const;
    // The group headers, top to bottom.
    QStringList headers() const;
    // The item of the highlighted row, none when no row is.
    std::optional<SidebarItem> highlighted() const;
    // Picks the item's row as the user would.
    void pick(const SidebarItem& item);

    // Rows placed by a section that keeps them itself (the playlists, whose
    // group comes right after playlistsRow()).
    int playlistsRow() const { return playlistsRow_; }
    QListWidgetItem* insertHeader(int at, const QString& title);
    QListWidgetItem* insertRow(int at, const QString& title, std::string_view symbol, const SidebarItem& item);
    // Takes a row of insertRow() away; the selection stays as it is.
    void removeRow(QListWidgetItem* row);
    // Highlights the selection's row again (after rows came or went).
    void showSelection() { followSelection(); }

protected:
    // The keys move between rows only: a group's header and the note of an
    // empty group are passed over.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

signals:
    // The user clicked the row of the selected section (also the click that
    // has just selected it).
    void selectedRowClicked();

private:
    void addHeader(const QString& title);
    void addRow(const QString& title, std::string_view symbol, const SidebarItem& item);
    QListWidgetItem* rowOf(const SidebarItem& item) const;
    void updateCounts();
    void followSelection();
    void picked();

    ShellLibrary* library_;
    Selection& selection_;
    std::vector<std::pair<SidebarItem, QListWidgetItem*>> rows_;
    // Where the playlists group goes: its rows come right after this one.
    int playlistsRow_ = 0;
    bool following_ = false;
};

}  // namespace quavel
