#pragma once
// A library page's header: the heading and its summary at the left, the
// page's buttons at the right. When the page is too narrow for both on one
// line the buttons go on a line of their own below, so the heading keeps the
// room it needs before anything is cut. Main thread.

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;

namespace quavel {

class HeaderRow : public QWidget {
    Q_OBJECT
public:
    explicit HeaderRow(int spacing, QWidget* parent = nullptr);

    // The heading and what follows it on its line, in order.
    void addLead(QWidget* widget);
    // The buttons, in order.
    void addControl(QWidget* widget);
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* box_;
    QHBoxLayout* lead_;
    QHBoxLayout* controls_;
};

}  // namespace quavel
