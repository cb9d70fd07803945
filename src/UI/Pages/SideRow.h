#pragma once
// A row of widgets side by side that scrolls sideways, without scroll bars.
// It shows as much of the row as its width holds, so the item after the last
// whole one shows cut at its right edge, a sign that there is more. It rests
// with an item's left edge at its own, or at its end with the last item whole
// there, and moves an item at a time:
// - the wheel turned sideways (a tilt wheel, a touchpad) or with Shift held
//   always moves the row;
// - the plain wheel moves it only while it has the focus (a click, a drag or
//   Tab gives it), as the wheel rule has it for a value control in a scroll
//   area; otherwise, and at either end, the plain wheel scrolls the page
//   around it;
// - a drag moves it with the pointer and lets it settle on the nearest item
//   (a click that did not drag still reaches the item);
// - Left and Right step an item, Home and End go to either end; the row takes
//   Tab only while it has something to scroll, and wears the focus ring then.
// With whole items on, the view ends after the last item that fits whole, so
// at rest no item is cut at the right. Main thread.

#include <QScrollArea>

#include <optional>
#include <vector>

namespace quavel {

class SideRow : public QScrollArea {
    Q_OBJECT
public:
    explicit SideRow(QWidget* parent = nullptr);
    ~SideRow() override;

    // Replaces the content with `items` side by side, `spacing` apart (less
    // than 0: their margins overlap), aligned top; the row is as high as they are.
    void fill(const std::vector<QWidget*>& items, int spacing);

    // Where the row may rest, as offsets from its start, in order.
    std::vector<int> stops() const;
    int offset() const;
    // Moves `count` stops on (back when negative); false when it did not move.
    bool step(int count);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A mouse event of an item; true when the drag took it.
    bool dragEvent(QObject* item, QEvent* event);
    // Sets the scroll range to the row's width and the focus to whether it scrolls.
    void fit();
    void settle();
    void moveTo(int offset);

    int wheelRest_ = 0;  // the part of a wheel turn not yet made a step
    struct Drag {
        int from = 0;    // the pointer's global x at the press
        int offset = 0;  // the row's offset then
        bool moving = false;
    };
    std::optional<Drag> drag_;
};

}  // namespace quavel
