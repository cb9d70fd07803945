#pragma once
// A widget that opens something (a page, a zoom) when clicked: a button with
// no look of its own. Rows, chips and covers that act as links build on it.
// The keyboard reaches it with Tab, Space or Return opens it, and its ring
// shows over what it holds. Main thread.

#include <QAbstractButton>

#include <functional>

namespace quavel {

class PageLink : public QAbstractButton {
    Q_OBJECT
public:
    // ringRadius: the corners of the keyboard's ring (a capsule's, half its height or more).
    PageLink(std::function<void()> open, QWidget* parent = nullptr, double ringRadius = 4);

protected:
    void paintEvent(QPaintEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quavel
