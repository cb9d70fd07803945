#pragma once
// The "Biblioteca" pane: the music source section (brought by the program,
// when it has one), the library folders with their availability and the
// commands to add, reconnect, remove and re-index them, the track count and
// the data folder. While another computer's library is shown, the folder
// rows and commands are absent and the note says the library is kept there.
// Main thread.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quavel {

class Library;

class LibraryPane : public QWidget {
    Q_OBJECT
public:
    // Asks the user for folders; nullopt when cancelled.
    using ChooseFolders = std::function<std::optional<std::vector<std::string>>(QWidget* parent, const QString& prompt,
                                                                                const QString& message)>;
    struct Parts {
        Library& library;
        ChooseFolders chooseFolders;
        std::string dataFolder;                  // shown under "Datos"
        std::function<QWidget*()> sourceSection;  // the music source rows; empty: none
    };
    explicit LibraryPane(Parts parts, QWidget* parent = nullptr);

    // Asks for folders and adds each one, which rescans.
    void addFolders();

    QWidget* folderBlock() const { return folderBlock_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* rescanButton() const { return rescan_; }
    QLabel* trackCount() const { return tracks_; }
    // The note on where the library is kept.
    QLabel* storageNote() const { return storage_; }
    // The row of one folder (its buttons are named "reconnect" and "remove"), or null.
    QWidget* folderRow(const std::string& path) const;

private:
    void followFolders();
    void follow();

    Parts parts_;
    QWidget* folderBlock_;
    QVBoxLayout* folderRows_;
    QPushButton* add_;
    QPushButton* rescan_;
    QLabel* tracks_;
    QLabel* storage_ = nullptr;
};

}  // namespace quavel
