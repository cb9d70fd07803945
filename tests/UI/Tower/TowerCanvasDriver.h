#pragma once
// Presses, drags and clicks on a tower canvas in design points, through its
// viewport as a user's pointer would, and renders canvases for review.

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "UI/Tower/TowerCanvas.h"

namespace quavel::test {

class CanvasDriver {
public:
    explicit CanvasDriver(TowerCanvas& canvas) : canvas_(canvas) {}

    void press(QPointF at) {
        down_ = at;
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    void moveTo(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // A press at `from`, moves in a few steps, and a release at `to`.
    void drag(QPointF from, QPointF to, int steps = 4) {
        press(from);
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (double(i) / steps));
        release(to);
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void doubleClick(QPointF at) {
        click(at);
        send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(at);
    }

private:
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = canvas_.mapFromScene(at);
        QMouseEvent e(type, local, canvas_.viewport()->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas_.viewport(), &e);
    }

    TowerCanvas& canvas_;
    QPointF down_;
};

// Renders a scene's design area at `scale` over `background` to build/screenshots/<name>.png.
inline QString renderScene(QGraphicsScene& scene, QSizeF design, double scale, const QColor& background,
                           const QString& name) {
    QImage image((design * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        scene.render(&p, QRectF(QPointF(0, 0), design * scale), QRectF(QPointF(0, 0), design));
    }
    const QString dir = QStringLiteral(QUAVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

}  // namespace quavel::test
