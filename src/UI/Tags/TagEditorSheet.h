#pragma once
// The album tag editor: a sheet to correct one album's tags by hand (album,
// album artist, year, genre, and per track title, artist, track and disc
// number). Only FLAC files are written; other tracks are listed, dimmed and
// locked. Saving records a snapshot, writes one file after another off the
// main thread, has the library re-read the album, and opens the album again
// under its new key when that changed. Always dark. Main thread.

#include <QDialog>

#include <optional>
#include <vector>

#include "Tags/TagEditorModel.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quavel {

class AppNav;
class ArtworkStore;
class Library;

class TagEditorSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        Library* library = nullptr;      // required
        ArtworkStore* artwork = nullptr;  // ArtworkStore::shared() when null
        AppNav* nav = nullptr;            // AppNav::shared() when null
    };

    TagEditorSheet(Album album, Services services, QWidget* parent = nullptr);

    void save();
    // Escape closes the sheet, except while a save runs.
    void reject() override;

    const TagEditorModel& model() const { return model_; }
    bool saving() const { return saving_; }
    const std::optional<QString>& error() const { return error_; }
    QLineEdit& albumField(int index) { return *albumFields_[size_t(index)]; }  // album, artist, year, genre
    QLineEdit& rowField(int row, int column) { return *rowFields_[size_t(row)][size_t(column)]; }  // disc, no, title, artist
    QPushButton& saveButton() { return *save_; }
    QWidget& rowWidget(int row) { return *rowWidgets_[size_t(row)]; }

signals:
    void stateChanged();

private:
    void refresh();
    void finished(const TagEditOutcome& outcome);

    TagEditorModel model_;
    Services services_;
    std::vector<QLineEdit*> albumFields_;
    std::vector<std::vector<QLineEdit*>> rowFields_;
    std::vector<QWidget*> rowWidgets_;
    QLabel* errorLabel_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* save_;
    bool saving_ = false;
    std::optional<QString> error_;
};

}  // namespace quavel
