#pragma once
// The splash card: a turning disc over the program's name, tag line, version,
// credit line and rights notice, on a dark rounded card of 540 × 680. A click
// calls onClick; dragging the card moves its window instead.

#include <QImage>
#include <QWidget>

#include <functional>

namespace quavel {

class FrameTicker;

class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);
    ~SplashView() override;

    static QSize cardSize() { return {540, 680}; }

    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
    // Reduced motion stands the disc still (angle 0). Default: the desktop's wish.
    void setReduceMotion(bool reduce);
    bool reduceMotion() const { return reduceMotion_; }

    // The disc's angle in degrees at a wall-clock time (seconds since 1970):
    // 200° a second from 1 January 2001, 0 with reduced motion.
    static double discAngle(double unixSeconds, bool reduceMotion);

    // The five text lines, top to bottom.
    static QStringList lines();

    QSize sizeHint() const override { return cardSize(); }

    // True while the disc is being turned: shown, motion allowed, and a
    // display to show it on (never on the offscreen platform).
    bool animating() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    // Everything but the turning disc, and the disc at angle 0, drawn once
    // (again only when the texts or the pixel ratio change) so a frame only
    // copies the card and turns the disc's image.
    void renderCache();
    static void paintDisc(QPainter& p, double radius);
    void tick();

    QImage card_;
    QImage disc_;
    QStringList cachedLines_;
    qreal cachedRatio_ = 0;
    QRectF discFrame_;

    std::function<void()> onClick_;
    bool reduceMotion_ = false;
    FrameTicker* ticker_ = nullptr;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
    bool pressed_ = false;
    bool dragged_ = false;
};

}  // namespace quavel
