#pragma once
// How the splash controller waits, fades and brings a window forward; the
// program uses Qt timers and opacity animations, tests record and run them.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace quavel {

class SplashEffects {
public:
    struct Fade {
        QPointer<QWidget> window;
        double opacity;  // target
    };
    virtual ~SplashEffects() = default;
    // Runs fn on the main thread after `seconds`.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Animates every window's opacity to its target together over `seconds`,
    // then calls done (also when some window went away meanwhile).
    virtual void fade(std::vector<Fade> fades, double seconds, std::function<void()> done) = 0;
    // Makes the window the active one and brings it and the application to the front.
    virtual void activate(QWidget* window) = 0;

    // Qt timers and property animations.
    static SplashEffects& standard();
};

}  // namespace quavel
