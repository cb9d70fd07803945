#pragma once
// The splash card: a turning disc over the program's name, tag line, version,
// credit line and rights notice, on a dark rounded card of 540 × 680. A click
// calls onClick; dragging the card moves its window instead.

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

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintDisc(QPainter& p, const QRectF& frame, double angle) const;

    std::function<void()> onClick_;
    bool reduceMotion_ = false;
    FrameTicker* ticker_ = nullptr;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
    bool pressed_ = false;
    bool dragged_ = false;
};

}  // namespace quavel
