#pragma once
// The order Tab goes through a window's controls. A widget joins its window's
// chain at the end when it is made, so a page built after the panels beside
// it (or a part of it built when its data arrives) would come after them all;
// the window puts the page's stops back where the page reads. Main thread.

class QWidget;

namespace quavel::TabChain {

// Moves the stops inside `block` (every widget Tab can stop on, in their
// order) right after the last stop of `before` and its children. Nothing
// changes when they are there already.
void placeAfter(QWidget& before, QWidget& block);

}  // namespace quavel::TabChain
