#pragma once
// The watched-folders screen: the library's folders with a warning and a
// "Reconectar" button on those that are offline, "Quitar" on each, and below
// them "Añadir carpeta…", "Reindexar" and the scan's progress. Everything
// shown and changed belongs to the library; the view follows its changes.
// Main thread.

#include <QWidget>

#include "UI/Pages/PageContext.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quavel {

class FoldersView : public QWidget {
    Q_OBJECT
public:
    explicit FoldersView(const PageContext& context, QWidget* parent = nullptr);

    QPushButton& addButton() const { return *add_; }
    QPushButton& reindexButton() const { return *reindex_; }
    // The row widgets, one per folder, in the library's order.
    QWidget* list() const { return list_; }
    QLabel& remoteWarning() const { return *remote_; }
    QWidget& progress() const { return *progress_; }

    // "Añadir carpeta…": asks for folders, adds each chosen one in order.
    void addFolders();

private:
    void rebuildRows();
    void followScan();

    PageContext context_;
    QLabel* remote_;
    QWidget* list_;
    QVBoxLayout* rows_;
    QPushButton* add_;
    QPushButton* reindex_;
    QWidget* progress_;
    QLabel* status_;
};

}  // namespace quavel
