/*
 * Hangs the closing keys on a window: a window-wide Ctrl+W action and, on request, an event filter
 * for Escape. Both end in the window's close(), so a close event the window refuses leaves it open
 * either way. The window owns the action and the filter.
 */
#include "UI/Kit/CloseKeys.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace quavel::CloseKeys {

namespace {

// Sees the Escape presses no widget of the window took: they reach the window last.
class EscapeCloses : public QObject {
public:
    explicit EscapeCloses(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape with a modifier such as Shift passes through, since only the bare key closes.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        window_->close();
        return true;
    }

private:
    QWidget* window_;
};

}  // namespace

void attach(QWidget* window, bool escape) {
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
    if (escape) new EscapeCloses(window);
}

}  // namespace quavel::CloseKeys
