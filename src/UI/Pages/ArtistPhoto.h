#pragma once
// An artist's circular portrait: the downloaded picture once there is one,
// until then (and for good when there is none) the cover of the artist's
// picture track (Library::pictureTrack), or the cover placeholder. It asks for the
// picture when shown and stops wanting it when it goes away. Main thread.

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "UI/Pages/PageContext.h"

namespace quavel {

class ArtistPortraits;
class ArtworkView;

class ArtistPhoto : public QWidget {
    Q_OBJECT
public:
    // cover: the fallback's track (Library::pictureTrack); portraits: the shared ones when null.
    ArtistPhoto(const PageContext& context, std::string name, std::optional<Track> cover, int size,
                ArtistPortraits* portraits = nullptr, QWidget* parent = nullptr);

    ~ArtistPhoto() override;

    const std::string& name() const { return name_; }
    const std::optional<QImage>& image() const { return image_; }
    // The fallback cover's view.
    ArtworkView* fallback() const { return fallback_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void take();

    ArtistPortraits& portraits_;
    std::string name_;
    std::optional<QImage> image_;
    ArtworkView* fallback_;
    bool asked_ = false;
};

}  // namespace quavel
