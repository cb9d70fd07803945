#pragma once
// The album cover at full size over the whole page: a dark veil, the cover
// as large as fits with a margin, and a close button in the corner. A click
// anywhere, the button or the Escape key closes it. Main thread.

#include <QWidget>

#include <optional>

#include "Records/Track.h"

class QPushButton;

namespace quavel {

class ArtworkStore;
class ArtworkView;

class CoverZoom : public QWidget {
    Q_OBJECT
public:
    CoverZoom(std::optional<Track> track, ArtworkStore* covers, QWidget* parent);
    QPushButton* closeButton() const { return close_; }
    ArtworkView* art() const { return art_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ArtworkView* art_;
    QPushButton* close_;
};

}  // namespace quavel
