#pragma once
// Each resizable window comes back where and as large as it was left: its
// frame and whether it was maximised are kept in the settings under its
// identifier as the user changes them, and the next window of that
// identifier opens so, moved (and scaled down) onto a screen where that frame
// no longer lies on one. A window of fixed size keeps nothing. Main thread.

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace quavel {

class Settings;

class WindowFrames : public QObject {
    Q_OBJECT
public:
    explicit WindowFrames(Settings& settings, QObject* parent = nullptr);

    // Gives `window` (placed, not yet shown) the frame kept for `id`, and
    // keeps its frame from now on.
    void keep(const QString& id, QWidget* window);

    struct Kept {
        std::optional<QRect> geometry;  // the content's, not maximised
        bool maximized = false;
    };
    Kept kept(const QString& id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(QWidget* window);

    Settings& settings_;
};

}  // namespace quavel
