#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>

#include "UI/Kit/InlinePainting.h"

namespace quavel {
namespace {

// Draws what a frame of a meter draws, large enough for Qt to cut each fill
// into slices.
void drawFrame() {
    QImage image(480, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QImage picture(300, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(120, 60, 20, 160));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath disc;
    disc.addEllipse(QPointF(240, 240), 200, 200);
    p.fillPath(disc, QColor(20, 200, 40, 200));
    QPainterPath needle(QPointF(100, 460));
    needle.lineTo(300, 20);
    p.strokePath(needle, QPen(QColor(0, 0, 0, 46), 1.6));
    p.drawImage(QPointF(10.5, 20.25), picture);
    p.rotate(7);
    p.drawImage(QRectF(40, 40, 280, 280), picture);
}

TEST(InlinePaintingTest, TheGuiThreadDrawsWithoutWaitingForThePool) {
    ASSERT_TRUE(InlinePainting::install());
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // The pool's one thread is held until the frame is drawn: slices handed
    // to the pool would wait behind it until it gives up.
    QSemaphore started, drawn;
    std::atomic<bool> sawTheFrame{false};
    pool->start([&] {
        started.release();
        sawTheFrame = drawn.tryAcquire(1, 5000);
    });
    started.acquire();
    drawFrame();
    drawn.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(sawTheFrame);
}

TEST(InlinePaintingTest, OtherThreadsKeepThePoolsAnswer) {
    ASSERT_TRUE(InlinePainting::install());
    QThreadPool* pool = QThreadPool::globalInstance();
    EXPECT_TRUE(pool->contains(QThread::currentThread()));
    std::atomic<bool> workerIsThePools{false};
    pool->start([&] { workerIsThePools = QThreadPool::globalInstance()->contains(QThread::currentThread()); });
    pool->waitForDone();
    EXPECT_TRUE(workerIsThePools);
    QThread other;
    EXPECT_FALSE(pool->contains(&other));
    QThreadPool own;
    EXPECT_FALSE(own.contains(&other));
}

}  // namespace
}  // namespace quavel
