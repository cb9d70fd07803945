/*
 * Walks the window's focus chain once to find the last Tab stop of one widget and the stops of the
 * other, then links those stops one after another behind it.
 */
#include "UI/Kit/TabChain.h"

#include <QWidget>

#include <vector>

namespace quavel::TabChain {

namespace {

// isAncestorOf() is false for the widget itself, so that case is tested apart.
bool within(const QWidget& outer, const QWidget* w) { return w == &outer || outer.isAncestorOf(w); }

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

}  // namespace

void placeAfter(QWidget& before, QWidget& block) {
    QWidget* anchor = nullptr;
    std::vector<QWidget*> stops;
    QWidget* const start = before.window();
    QWidget* w = start;
    do {
        if (takesTab(w)) {
            if (within(before, w)) anchor = w;
            else if (within(block, w)) stops.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w && w != start);
    // Without a Tab stop in `before` there is nothing to place the block after, so the chain stays
    // as it is.
    if (!anchor) return;
    for (QWidget* stop : stops) {
        // Past the widgets that take no Tab, is the stop already next?
        QWidget* next = anchor->nextInFocusChain();
        while (next != stop && next != anchor && !takesTab(next)) next = next->nextInFocusChain();
        if (next != stop) QWidget::setTabOrder(anchor, stop);
        // Each stop becomes the anchor of the next, which keeps their order: A and B placed after
        // X give X, A, B.
        anchor = stop;
    }
}

}  // namespace quavel::TabChain
