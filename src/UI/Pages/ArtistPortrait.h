#pragma once
// An artist's portrait as the album and artist pages show it: the round
// photo (ArtistPhoto) in a ring of the page gradient, over a soft shadow.
// The widget keeps room around the photo for the shadow. Main thread.

#include <QWidget>

#include <string>

#include "UI/Pages/PageContext.h"

namespace quavel {

class ArtistPhoto;

class ArtistPortrait : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int size = 168;
        double ring = 2;            // the ring's width
        double ringOpacity = 0.7;
        double shadowOpacity = 0.5;
        int shadowRadius = 18;
        int shadowDrop = 8;
    };

    ArtistPortrait(const PageContext& context, const std::string& name, Look look, QWidget* parent = nullptr);
    ArtistPhoto* photo() const { return photo_; }
    // Room kept on each side of the photo.
    int margin() const { return look_.shadowRadius; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
    ArtistPhoto* photo_;
};

}  // namespace quavel
