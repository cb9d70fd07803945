#pragma once
// The now-playing bar's waveform seek bar: the current track's outline from
// the waveform store as rounded bars (a faint 2 px line until it arrives), the
// played part in the page kit's gradient, a thin line under the pointer, and
// a seek where a click or drag is released (never while dragging, and not
// when the track changed under the held button). It asks
// the store for the current track when shown and when the track's path
// changes. The host sets the position; the bar repaints only the strip the
// played part's edge crossed, when it crossed a device pixel, or where the
// pointer moves. The outline is drawn once per outline, size, device pixel
// ratio and appearance into two pictures, in the unplayed and the played
// ink; a paint copies the played picture up to the position and the
// unplayed one after it. Main thread.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace quavel {

class Player;
class WaveformStore;

class WaveformBar : public QWidget {
    Q_OBJECT
public:
    WaveformBar(Player& player, WaveformStore& store, QWidget* parent = nullptr);

    // Seconds; a duration of 0 or less means no length is known.
    void setPosition(double position, double duration);
    double position() const { return position_; }
    double duration() const { return duration_; }
    // Seconds under the pointer while the button is down.
    std::optional<double> drag() const { return drag_; }
    // Fraction of the width under the pointer while it is over the bar.
    std::optional<double> hover() const { return hover_; }
    // The played fraction drawn, 0 … 1.
    double progress() const;
    // Turns the fade-in of newly arrived outlines off (tests, reduced motion) or on.
    static void setAnimated(bool animated);

    // How many times the bar painted itself, and drew its outline's pictures.
    int paints() const { return paints_; }
    int outlineDraws() const { return outlineDraws_; }

    // The bars of `peaks` in `rect`: each a step of width/n, 62 % of it wide
    // (at least 1), centred vertically, at least 2 high.
    static std::vector<QRectF> bars(const std::vector<float>& peaks, const QRectF& rect);

    QSize sizeHint() const override { return {480, 28}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followTrack();
    // The fraction under x, or none while the bar has no width.
    std::optional<double> fractionAt(double x) const;
    // The played width in device pixels.
    int playedPixels() const;
    // The x (logical) where the played part ends for a played width in device pixels.
    double playedEdge(int pixels) const;
    // Draws the outline's two pictures when the outline, size, ratio or ink changed.
    void keepInk(double dpr, const QColor& ink, float weight);

    Player& player_;
    WaveformStore& store_;
    std::string trackPath_;
    bool asked_ = false;
    double position_ = 0;
    double duration_ = 0;
    std::optional<double> drag_;
    std::optional<double> hover_;
    bool pressed_ = false;
    std::optional<int> pressIndex_;  // the queue entry the press began on
    // 0 … 1 while a newly arrived outline fades in over the placeholder line.
    double appear_ = 1;
    QVariantAnimation* fade_ = nullptr;
    int paints_ = 0;
    int outlineDraws_ = 0;
    // The outline in the unplayed ink, and in the played one, with what they were drawn for.
    QImage unplayed_, played_;
    struct InkKey {
        const void* peaks = nullptr;
        size_t count = 0;
        QSize size;
        double dpr = 0;
        QRgb ink = 0;
        bool operator==(const InkKey&) const = default;
    } inkKey_;
};

}  // namespace quavel
