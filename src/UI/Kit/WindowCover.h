#pragma once
// Which of the program's windows other windows cover whole, as the X server
// reports it (never, where a compositing window manager draws windows off
// screen, or on a platform other than xcb). A covered window is not on
// screen: its repaints are held back (Qt would paint and flush it all the
// same), its moving views leave the frame clock (`UI/Meters/OnScreen`), and
// once any of it shows again it is painted whole, before the X server's
// expose reports are answered. A hidden window is not covered.
//
// It also keeps the stacking order of the program's own shown windows, so
// that what of a view lies under the program's own windows above its window
// (the full player's deck under the tower) is known, though its window still
// shows around them. A widget that lies whole under them is held: its updates
// are off, so what it is asked to show anew costs no paint nor flush (the
// main window's meters and seek bar behind the tower). It is released, and
// painted whole with what it shows now, once any of it shows again, or when
// the X server reports its window exposed, before that report is answered.
// Main thread.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRegion>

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
    // What of `view` can be seen, in its own coordinates: none when its window
    // is covered, else all of it but what opaque windows of the program
    // stacked above its window cover.
    QRegion shownPart(const QWidget* view) const;
    // What a report of the X server about `window` does; tests call it too.
    void report(QWidget* window, bool covered);

signals:
    void changed(QWidget* window, bool covered);
    // The program's windows were moved, resized, shown, hidden or restacked:
    // what `hides` answers may have changed.
    void arranged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    WindowCover();
    void watch(QWidget* window);
    // Runs `work` once the events at hand are handled, once however often asked meanwhile.
    void once(bool& pending, void (WindowCover::*work)());
    // Reads the stacking order again, once the events at hand are handled.
    void restack();
    void readStack();
    // Holds and releases the widgets of each shown window, once the events at hand are handled.
    void rehold();
    void holdAll();
    void holdUnder(QWidget* window);
    void release(QWidget* window);

    std::vector<QPointer<QWidget>> covered_;
    std::vector<QPointer<QWidget>> stack_;  // the program's windows, bottom first
    std::vector<QPointer<QWidget>> held_;  // lying whole under the program's windows above theirs
    bool restacking_ = false, reholding_ = false;
};

}  // namespace quavel
