#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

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

// How many times each of the global pool's threads has gone to sleep, read
// once every thread sleeps and the counts stand still.
class PoolThreads {
public:
    // Makes the pool start all its threads and keeps their ids.
    PoolThreads() {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int count = pool->maxThreadCount();
        QSemaphore all, done;
        std::mutex lock;
        for (int i = 0; i < count; ++i)
            pool->start([&] {
                {
                    const std::lock_guard guard(lock);
                    tids_.push_back(gettid());
                }
                all.release();
                // Each holds its thread until every one runs on its own.
                all.acquire(count);
                all.release(count);
                done.release();
            });
        // Not waitForDone(): that ends the pool's threads.
        done.acquire(count);
    }
    size_t size() const { return tids_.size(); }

    std::map<pid_t, long> sleeps() const {
        std::map<pid_t, long> last;
        for (int tries = 0; tries < 200; ++tries) {
            std::map<pid_t, long> now;
            bool asleep = true;
            for (pid_t tid : tids_) {
                std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
                std::string line;
                while (std::getline(status, line)) {
                    if (line.starts_with("State:")) asleep = asleep && line.find('S') != std::string::npos;
                    if (line.starts_with("voluntary_ctxt_switches:")) now[tid] = std::stol(line.substr(24));
                }
            }
            if (asleep && now == last) return now;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    }

private:
    std::vector<pid_t> tids_;
};

// A frame drawn on another thread wakes the pool to draw its slices (so the
// counts can see a wake); the same frame drawn on the GUI thread wakes none.
TEST(InlinePaintingTest, AFrameOnTheGuiThreadWakesNoPoolThread) {
    ASSERT_TRUE(InlinePainting::install());
    const PoolThreads threads;
    ASSERT_GE(threads.size(), 2u);
    const auto before = threads.sleeps();
    std::thread([] { drawFrame(); }).join();
    const auto elsewhere = threads.sleeps();
    ASSERT_NE(elsewhere, before) << "a frame off the GUI thread is expected to use the pool";
    drawFrame();
    EXPECT_EQ(threads.sleeps(), elsewhere);
}

// Only the global pool, the one the painter asks, counts the GUI thread.
TEST(InlinePaintingTest, OtherPoolsKeepQtsAnswerForTheGuiThread) {
    ASSERT_TRUE(InlinePainting::install());
    QThreadPool own;
    EXPECT_FALSE(own.contains(QThread::currentThread()));
    EXPECT_TRUE(QThreadPool::globalInstance()->contains(QThread::currentThread()));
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
