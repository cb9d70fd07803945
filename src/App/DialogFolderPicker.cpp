/*
 * Builds Qt's own directory dialog, adapts its button and views for choosing several folders, then
 * runs it modally and returns the cleaned paths. The set-up is kept apart from the modal run, so a
 * dialog can be had without blocking.
 */
#include "App/DialogFolderPicker.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

#include "UI/Kit/WindowFit.h"

namespace quavel {

std::unique_ptr<QFileDialog> DialogFolderPicker::makeDialog(QWidget* parent, const QString& prompt,
                                                        const QString& message) {
    auto made = std::make_unique<QFileDialog>(parent, message);
    QFileDialog& dialog = *made;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The desktop's own dialog picks one folder only; Qt's own allows several
    // once its views take extended selections.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // Qt sizes its buttons for its own short labels; ours is longer.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        // The width follows the prompt in the button's own font: a prompt 120 pixels wide gives a
        // button of at least 152.
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->setMinimumWidth(button->fontMetrics().horizontalAdvance(prompt) + 32);
    }
    WindowFit::open(&dialog, {760, 480});
    dialog.setDirectory(QDir::homePath());
    // The name keeps this to the file list; the sidebar is a QListView too and keeps its own
    // selection mode. The detail view is a tree and is set separately, as the user can switch
    // between both.
    for (auto* view : dialog.findChildren<QListView*>("listView"))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return made;
}

std::optional<std::vector<std::string>> DialogFolderPicker::chooseFolders(QWidget* parent, const QString& prompt,
                                                                          const QString& message) {
    const auto made = makeDialog(parent, prompt, message);
    QFileDialog& dialog = *made;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> folders;
    // cleanPath() drops redundant separators and dots, so "/music/./jazz/" becomes "/music/jazz".
    for (const QString& f : dialog.selectedFiles()) folders.push_back(QDir::cleanPath(f).toStdString());
    return folders;
}

}  // namespace quavel
