#pragma once
// Whether a view is on screen: shown, inside a shown window that is not
// minimised nor covered whole by other windows (`UI/Kit/WindowCover`). Views with frame work start it when this turns true and stop
// it when it turns false, so hidden or minimised meters cost nothing per
// frame. It follows the view when the view itself moves to another
// window. Main thread.

#include <QObject>
#include <QPointer>

class QWidget;

namespace quavel {

class OnScreen : public QObject {
    Q_OBJECT
public:
    explicit OnScreen(QWidget* view);

    bool value() const { return on_; }

signals:
    void changed(bool onScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void check();
    bool shown() const;

    QWidget* view_;
    QPointer<QWidget> window_;
    bool on_ = false;
};

}  // namespace quavel
