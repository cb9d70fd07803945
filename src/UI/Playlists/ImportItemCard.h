#pragma once
// One file of an import in the review window: the playlist's name, what
// applying does with it, how many of its entries were found (green when all,
// orange when some, red when none), and, when some were not found, a
// disclosure with the first 200 of them. Edits go straight into the session's
// item. Main thread.

#include <QFrame>

#include "PlaylistImport/PlaylistImport.h"
#include "UI/Playlists/PlaylistImportSession.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace quavel {

class ImportItemCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMissingShown = 200;

    ImportItemCard(PlaylistImportSession& session, const PlaylistImportSession::Item& item, QWidget* parent = nullptr);

    // A row that was not found: its artist, title and album that are given,
    // joined by " — ", else its path.
    static QString missingText(const PlaylistImport::Row& row);

    QLineEdit& nameField() const { return *name_; }
    QComboBox& targetMenu() const { return *target_; }
    QLabel& countLabel() const { return *count_; }
    // Null when every row was found.
    QToolButton* disclosure() const { return disclosure_; }
    // The rows listed while the disclosure is open (none while it is closed).
    QStringList missingShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMissing(bool shown);

    PlaylistImportSession& session_;
    Uuid id_;
    std::vector<PlaylistImport::Row> missing_;
    QLineEdit* name_ = nullptr;
    QComboBox* target_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QWidget* missingList_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace quavel
