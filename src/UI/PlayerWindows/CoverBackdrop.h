#pragma once
// The now-playing window's backdrop: the cover filling the window, enlarged
// 1.4 times about its centre, heavily blurred and faint on the background
// colour, under a veil of that colour. The finished picture is made once for
// each cover, size and appearance and kept; drawing it is a plain copy, so
// the window's status ticks never blur anything. Main thread.

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <optional>
#include <string>

namespace quavel {

class CoverBackdrop {
public:
    static constexpr double kScale = 1.4;
    static constexpr double kBlurRadius = 60;
    static constexpr double kCoverOpacity = 0.45;
    static constexpr double kVeilOpacity = 0.55;

    // `cover` filling `size` pixels (cropped, aspect kept), enlarged by kScale
    // about the centre and blurred by about kBlurRadius pixels. Worked at an
    // eighth of the size and scaled back, so its cost hardly depends on `size`.
    static QImage blurred(const QImage& cover, QSize size);

    // The picture for `size` logical pixels at `dpr`: made again only when
    // the cover's identity, the size, the ratio or the appearance changed.
    // `coverKey` names the image (empty with no cover: the plain background).
    const QPixmap& picture(const std::string& coverKey, const std::optional<QImage>& cover, QSize size, double dpr);

    // How many pictures were made so far.
    int renders() const { return renders_; }

private:
    struct Key {
        std::string cover;
        QSize size;
        double dpr = 1;
        bool dark = true;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    QPixmap picture_;
    int renders_ = 0;
};

}  // namespace quavel
