#pragma once
// The tag history of one album: every snapshot that touches one of its
// files, newest first, each one openable to see what it saved and
// restorable; clearing the album's tags and importing snapshot files made
// elsewhere. Restore and clear ask first, run their writes off the main
// thread and have the library re-read the files; a restore writes only
// files the library knows, whatever an imported snapshot names. Main thread.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Records/Album.h"
#include "Tags/TagSnapshot.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quavel {

class Library;
class TagHistoryRow;

class TagHistorySheet : public QDialog {
    Q_OBJECT
public:
    struct Question {
        QString title;
        QString message;
        QString confirm;
        bool destructive = false;
    };
    struct Services {
        Library* library = nullptr;  // required
        // Asks the user; true to go ahead. Default: a message box.
        std::function<bool(const Question&)> confirm;
        // Snapshot files to import; empty when cancelled. Default: a file dialog.
        std::function<std::vector<std::string>()> chooseFiles;
    };

    TagHistorySheet(Album album, Services services, QWidget* parent = nullptr);

    void reload();
    void toggle(const std::string& id);
    void askRestore(const TagSnapshot& entry);
    void askClear();
    void importCopy();

    const std::vector<TagSnapshot>& entries() const { return entries_; }
    const std::optional<std::string>& expanded() const { return expanded_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<QString>& error() const { return error_; }
    int flacCount() const;
    TagHistoryRow* row(size_t index) { return index < rows_.size() ? rows_[index] : nullptr; }
    QPushButton& clearButton() { return *clear_; }
    QPushButton& importButton() { return *import_; }

signals:
    void stateChanged();

private:
    void restore(const TagSnapshot& entry);
    void clear();
    void rebuild();
    std::vector<std::string> paths() const;

    Album album_;
    Services services_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* messageLine_ = nullptr;
    QWidget* errorLine_ = nullptr;
    QVBoxLayout* labels_;
    QPushButton* clear_;
    QWidget* spinner_;
    QPushButton* import_;
    std::vector<TagHistoryRow*> rows_;

    std::vector<TagSnapshot> entries_;
    std::optional<std::string> expanded_;
    bool busy_ = false;
    std::optional<QString> message_;
    std::optional<QString> error_;
};

}  // namespace quavel
