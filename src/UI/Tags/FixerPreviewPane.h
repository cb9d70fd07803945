#pragma once
// The tag fixer's preview of a chosen release: cover and facts, how each
// file pairs with a release track (and whether that pair is safe to write),
// the two options, and the bar with the way back, the progress and "Aplicar".
// It writes nothing itself. Main thread.

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

#include "Info/MBRecords.h"
#include "Info/ReleaseMatcher.h"
#include "Records/Album.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace quavel {

class FixerPreviewPane : public QWidget {
    Q_OBJECT
public:
    FixerPreviewPane(const Album& album, const MBRelease& release, const std::optional<QImage>& cover,
                     bool hasCoverData, bool writeTags, bool saveCover, QWidget* parent = nullptr);

    const std::vector<TrackMatch>& matches() const { return matches_; }
    bool writeTags() const;
    bool saveCover() const;
    void setApplying(bool applying, double progress);
    void setDone(const std::optional<QString>& done);

    QCheckBox& tagSwitch() { return *tagSwitch_; }
    QCheckBox& coverSwitch() { return *coverSwitch_; }
    QPushButton& applyButton() { return *apply_; }
    QPushButton& backButton() { return *back_; }
    QTableWidget& table() { return *table_; }
    QLabel& pairingLabel() { return *pairing_; }

signals:
    void back();
    void applyRequested();
    void optionsChanged();

private:
    void updateApply();

    std::vector<TrackMatch> matches_;
    QCheckBox* tagSwitch_;
    QCheckBox* coverSwitch_;
    QTableWidget* table_;
    QPushButton* back_;
    QProgressBar* progress_;
    QLabel* done_;
    QLabel* pairing_;
    QPushButton* apply_;
    bool applying_ = false;
    bool hasDone_ = false;
};

}  // namespace quavel
