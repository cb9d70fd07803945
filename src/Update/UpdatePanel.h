#pragma once
// The update panel: a small window that shows where the updater stands, with
// the buttons that move it on. It is made on the first request, kept for the
// rest of the run and follows the checker's state live; closing it with its
// own close button only hides it. A download's progress repaints the bar and
// the percentage without rebuilding the rows. Main thread.

#include <QDialog>

#include <functional>
#include <QString>

class QLabel;
class QVBoxLayout;
class QProgressBar;

namespace quavel {

class UpdateChecker;

class UpdateView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    explicit UpdateView(UpdateChecker& checker, QWidget* parent = nullptr);

    QString title() const;
    // "42 %": the fraction done, truncated to a whole percent.
    static QString percentText(double fraction);

private:
    void follow();
    void rebuild();

    UpdateChecker& up_;
    QLabel* title_;
    QVBoxLayout* content_;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    int shownPhase_ = -1;
};

class UpdatePanel : public QDialog {
    Q_OBJECT
public:
    explicit UpdatePanel(UpdateChecker& checker, QWidget* parent = nullptr);
    UpdateView* view() const { return view_; }

    // Shows the checker's panel whenever it asks for it, over the window
    // `owner` names at that moment (none: a window of its own); the panel is
    // made on the first request. Calling it again does nothing.
    static void attach(UpdateChecker& checker, std::function<QWidget*()> owner = {});
    // The panel made by attach(), or null before the first request.
    static UpdatePanel* shown();

    void present();

private:
    UpdateView* view_;
};

}  // namespace quavel
