#pragma once
// A widget that opens something (a page, a zoom) when clicked: a left-button
// release inside it runs `open`. Rows and covers that act as links build on
// it. Main thread.

#include <QWidget>

#include <functional>

namespace quavel {

class PageLink : public QWidget {
    Q_OBJECT
public:
    PageLink(std::function<void()> open, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> open_;
};

}  // namespace quavel
