#pragma once
// A track's album cover, clipped to a rounded rectangle and filling the view
// (cropped, aspect kept); a gradient with a disc symbol while there is none.
// It asks the cover store when shown and when the album changes (a new size
// alone does not reload), shows a cover already in memory at once, and
// reloads when the store announces a change of its album. The container sizes
// the view. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

#include "Records/Track.h"

namespace quavel {

class ArtworkStore;

class ArtworkView : public QWidget {
    Q_OBJECT
public:
    // store: the cover store to ask; the shared one when null.
    ArtworkView(std::optional<Track> track, double size, double corner, QWidget* parent = nullptr,
                ArtworkStore* store = nullptr);

    const std::optional<Track>& track() const { return track_; }
    double size() const { return size_; }
    double corner() const { return corner_; }
    // The cover shown; nothing while the placeholder is drawn.
    const std::optional<QImage>& image() const { return image_; }

    // Reloads (when shown) only when the album key changes.
    void setTrack(std::optional<Track> track);
    void setSize(double size) { size_ = size; }
    void setCorner(double corner);
    // The placeholder is drawn in the look of its palette (the window it lies
    // in); this keeps it dark whatever the palette (the player windows).
    void setAlwaysDark(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void request();
    void artworkChanged(const std::string& albumKey);
    void display(std::optional<QImage> image);

    ArtworkStore& store_;
    std::optional<Track> track_;
    std::string key_;  // album key of track_, "" without a track
    double size_;
    double corner_;
    bool alwaysDark_ = false;
    std::optional<QImage> image_;
    // Answers to requests made before the album last changed are dropped.
    uint64_t generation_ = 0;
};

}  // namespace quavel
