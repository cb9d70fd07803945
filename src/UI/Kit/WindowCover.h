#pragma once
// Which of the program's windows other windows cover whole, as the X server
// reports it (never, where a compositing window manager draws windows off
// screen, or on a platform other than xcb). A covered window is not on
// screen: its repaints are held back (Qt would paint and flush it all the
// same), its moving views leave the frame clock (`UI/Meters/OnScreen`), and
// once any of it shows again it is painted whole, before the X server's
// expose reports are answered. A hidden window is not covered. Main thread.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace quavel {

class WindowCover : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application's; made (and watching every window shown from then on)
    // on the first call, which `main` makes right after the application object.
    static WindowCover& shared();

    bool covered(const QWidget* window) const;
    // What a report of the X server about `window` does; tests call it too.
    void report(QWidget* window, bool covered);

signals:
    void changed(QWidget* window, bool covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    WindowCover();
    void watch(QWidget* window);

    std::vector<QPointer<QWidget>> covered_;
};

}  // namespace quavel
