/*
 * Carries out the splash's waits and fades with Qt timers and animations. after() and fade() don't
 * block, so callers must guard whatever their callbacks capture.
 */
#include "UI/Shell/SplashEffects.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

namespace quavel {
namespace {

class QtSplashEffects final : public SplashEffects {
public:
    void after(double seconds, std::function<void()> fn) override {
        // Fractions of a second become whole milliseconds: 0.25 gives 250.
        QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, std::move(fn));
    }

    void fade(std::vector<Fade> fades, double seconds, std::function<void()> done) override {
        auto* group = new QParallelAnimationGroup;
        for (const Fade& f : fades) {
            if (!f.window) continue;
            auto* animation = new QPropertyAnimation(f.window.data(), "windowOpacity", group);
            animation->setDuration(int(seconds * 1000));
            // Starting from the present opacity avoids a jump: a card clicked at 0.4 fades from
            // 0.4 to 0.
            animation->setStartValue(f.window->windowOpacity());
            animation->setEndValue(f.opacity);
            group->addAnimation(animation);
        }
        QObject::connect(group, &QAbstractAnimation::finished, group, [done = std::move(done)] {
            // done may be empty, as it is when a card fades in.
            if (done) done();
        });
        // The group deletes itself when it stops, and its child animations with it.
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }

    void activate(QWidget* window) override {
        if (!window) return;
        window->raise();
        window->activateWindow();
    }
};

}  // namespace

SplashEffects& SplashEffects::standard() {
    static QtSplashEffects effects;
    return effects;
}

}  // namespace quavel
