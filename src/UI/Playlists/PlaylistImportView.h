#pragma once
// The import review window: a heading and explanation, "Leyendo…" while files
// are read, the messages of unreadable files, one card per file read, the
// summary once applied, and "Cerrar" and "Importar" (the Return key's
// button, enabled only while the session can apply). It follows the session:
// cards are made again when items arrive or are cleared, never for edits.
// Main thread.

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quavel {

class ImportItemCard;
class PlaylistImportSession;
class PlaylistStore;
class PlayStats;

class PlaylistImportView : public QDialog {
    Q_OBJECT
public:
    PlaylistImportView(PlaylistImportSession& session, PlaylistStore& store, PlayStats& stats,
                       QWidget* parent = nullptr);

    QPushButton& importButton() const { return *import_; }
    QPushButton& closeButton() const { return *close_; }
    QLabel& doneLabel() const { return *done_; }
    QWidget& readingRow() const { return *reading_; }
    std::vector<ImportItemCard*> cards() const;
    QStringList errorTexts() const;

    // "Importar": applies the session's choices.
    void apply();

private:
    void followItems();
    void followState();

    PlaylistImportSession& session_;
    PlaylistStore& store_;
    PlayStats& stats_;
    QWidget* reading_ = nullptr;
    QWidget* errors_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QLabel* done_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace quavel
