#pragma once
// The splash card and the main windows it hides at launch. At launch the card
// shows for 5 s (or until clicked) while registered main windows stay
// transparent; when it closes they fade in and the first becomes active. The
// about item shows the same card for 6 s and leaves the main windows alone.
// If the about card replaces the launch card, the main windows are brought
// back at once, so the program is never left without visible windows.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace quavel {

class SplashEffects;

class SplashController : public QObject {
    Q_OBJECT
public:
    static SplashController& shared();
    explicit SplashController(SplashEffects& effects, QObject* parent = nullptr);
    ~SplashController() override;

    // Seconds the launch card stays.
    static constexpr double duration = 5.0;

    // Records a main window (once); hidden (opacity 0) until the launch card has closed.
    void registerMain(QWidget* window);
    // Shows a new card that closes itself after autoClose seconds; a card on
    // screen is closed at once first.
    void present(double autoClose, bool isLaunch);
    // Closes the card on screen, if any.
    void finish();

    // The card on screen; null when none shows (also while one fades out).
    QWidget* panel() const { return panel_; }
    // True once main windows no longer need hiding.
    bool done() const { return done_; }
    std::vector<QWidget*> mainWindows() const;

    // "Versión 0.1.0 (compilación 0)": the program's version as the settings show it.
    static QString version();

private:
    void showMainWindows();

    SplashEffects& effects_;
    QPointer<QWidget> panel_;
    std::vector<QPointer<QWidget>> mainWindows_;
    bool done_ = false;
};

}  // namespace quavel
