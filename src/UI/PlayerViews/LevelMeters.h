#pragma once
// Two small horizontal peak bars (first channel above the second) on a linear
// −60 … 0 dB scale, a red mark at the end of a channel at full scale, and the
// louder peak in dBFS between "−60" and "0" under them. The gradient spans the
// whole bar, so each colour stands for a level: green to −15 dB, amber at −6
// dB, red at 0 dB. It keeps no state and repaints only when given new peaks,
// and only what they changed. Nothing playing, it reads nothing: empty bars
// and "— dBFS". The bars' shapes, empty and lit, are drawn once for a size and
// look and kept as pictures, of which a repaint copies the lit part. Main
// thread.

#include <QFont>
#include <QImage>
#include <QRgb>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "UI/Kit/KeptText.h"

namespace quavel {

class PlaybackState;

class LevelMeters : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeters(QWidget* parent = nullptr);

    // Peak levels in dB per channel (fewer than two, or none, are allowed).
    void setPeaks(std::vector<float> peaks);
    // The player's peaks while it plays (paused too: they fall), silence while nothing plays.
    void follow(const PlaybackState& live);
    const std::vector<float>& peaks() const { return peaks_; }

    // The level a bar shows: the channel's peak, −120 for a missing channel or a NaN.
    static double level(const std::vector<float>& peaks, size_t channel);
    // (level + 60) / 60 held to 0 … 1.
    static double fraction(double level);
    static bool clips(double level) { return level >= -0.01; }
    // "" without peaks, "— dBFS" at −100 dB or below, else "−3.2 dBFS" (minus sign U+2212).
    static std::string peakText(const std::vector<float>& peaks);

    QSize sizeHint() const override { return {110, 22}; }

    // How many peak texts are kept, and what laid them out (for tests).
    static constexpr int kPeakTexts = 128;
    const KeptTexts& peakTexts() const { return peakTexts_; }

    // Off, the bars are drawn anew at every paint rather than copied from
    // their kept pictures (to compare the two, in tests); on by default.
    void setKeepsPictures(bool on);
    // How often the kept pictures were drawn (for tests).
    int picturesMade() const { return picturesMade_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // A channel's bar, and the row of the labels under the bars, for a width (and height).
    static QRectF barRect(size_t channel, double width);
    static QRectF labelRect(double width, double height);
    // Both bars' rounded shapes, filled with the background or with the level gradient.
    void paintShapes(QPainter& p, bool lit) const;

    struct Pictures {
        QImage empty, lit;
        QSize size;
        double ratio = 0;
        std::array<QRgb, 4> colours{};
    };
    Pictures pictures_;
    bool keepsPictures_ = true;
    int picturesMade_ = 0;
    std::vector<float> peaks_;
    std::vector<float> shown_;  // the peaks of the last repaint asked for
    QString peaksText_, shownText_;  // peakText() of peaks_ and of shown_
    QFont labelFont_;
    KeptText labels_[2];        // "−60" and "0"
    // The peak reads otherwise on nearly every frame, among a few values a track comes back to.
    KeptTexts peakTexts_{kPeakTexts};
};

}  // namespace quavel
