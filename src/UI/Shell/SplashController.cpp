/*
 * Runs one splash card at a time and holds back the main windows behind the first. present() opens
 * a card and arms its timer; the timer or a click leads to finish(), which fades the card out and,
 * if done_ was still false, fades the main windows in. done_ never goes back to false, so later
 * cards don't touch those windows.
 */
#include "UI/Shell/SplashController.h"

#include <algorithm>

#include "Records/Loc.h"
#include "Records/VersionText.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/SplashEffects.h"
#include "UI/Shell/SplashView.h"

namespace quavel {
namespace {

QWidget* makePanel(SplashController* controller) {
    auto* panel = new SplashView;
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the card must not count as closing the last window, which would end the program.
    panel->setAttribute(Qt::WA_QuitOnClose, false);
    panel->setFixedSize(SplashView::cardSize());
    // A card that is fading out no longer belongs to panel_ and can outlive the controller, so its
    // click handler holds a weak pointer.
    QPointer<SplashController> weak(controller);
    panel->setOnClick([weak] {
        if (weak) weak->finish();
    });
    WindowFit::open(panel, panel->size());
    return panel;
}

void closePanel(QWidget* panel) {
    if (!panel) return;
    panel->close();
    // Deletion waits for the event loop, as one of the panel's own events may have led here.
    panel->deleteLater();
}

}  // namespace

SplashController& SplashController::shared() {
    // Never deleted, so no destructor touches widgets at exit, when the QApplication may be gone.
    static SplashController* controller = new SplashController(SplashEffects::standard());
    return *controller;
}

SplashController::SplashController(SplashEffects& effects, QObject* parent) : QObject(parent), effects_(effects) {}

SplashController::~SplashController() { closePanel(panel_); }

std::vector<QWidget*> SplashController::mainWindows() const {
    std::vector<QWidget*> out;
    // The entry of a destroyed window reads as null and is skipped.
    for (const auto& w : mainWindows_)
        if (w) out.push_back(w);
    return out;
}

void SplashController::registerMain(QWidget* window) {
    if (!window) return;
    for (const auto& w : mainWindows_)
        if (w == window) return;
    mainWindows_.emplace_back(window);
    if (!done_) window->setWindowOpacity(0.0);
}

void SplashController::present(double autoClose, bool isLaunch) {
    if (panel_) closePanel(panel_);
    QWidget* panel = makePanel(this);
    // Set before show(), so the card doesn't flash at full opacity before its fade.
    panel->setWindowOpacity(0.0);
    panel->show();
    panel->raise();
    panel_ = panel;
    std::vector<SplashEffects::Fade> fades{{panel, 1.0}};
    if (!isLaunch && !done_) {
        // The about card took the launch card's place: the hidden main
        // windows come back with it instead of waiting for a fade that will
        // not happen.
        for (QWidget* w : mainWindows()) fades.push_back({w, 1.0});
    }
    effects_.fade(std::move(fades), 0.25, {});
    if (!isLaunch) done_ = true;

    QPointer<SplashController> self(this);
    QPointer<QWidget> shown(panel);
    effects_.after(autoClose, [self, shown] {
        // Timers aren't cancelled, so each one checks that its own card is still up. If an about
        // card replaces the launch card after 2 s, the launch timer does nothing at 5 s and the
        // about timer closes its card at 8 s.
        if (self && shown && self->panel_ == shown) self->finish();
    });
}

void SplashController::finish() {
    if (!panel_) return;
    QPointer<QWidget> old = panel_;
    // Cleared before the fade starts, so another click or the timer returns at the top meanwhile.
    panel_ = nullptr;
    const bool wasDone = done_;
    done_ = true;
    std::vector<SplashEffects::Fade> fades{{old, 0.0}};
    if (!wasDone)
        for (QWidget* w : mainWindows()) fades.push_back({w, 1.0});
    effects_.fade(std::move(fades), 0.35, [old] { closePanel(old); });
    if (!wasDone) {
        const auto windows = mainWindows();
        if (!windows.empty()) effects_.activate(windows.front());
    }
}

QString SplashController::version() {
    return QString::fromStdString(Loc::translate("Versión %@", {VersionText::current()}));
}

}  // namespace quavel
