#pragma once
// The program's notices (what the Claude connector says it did): a modal box
// with the notice as its text and what follows from it below, under the
// program's own title, so that neither is cut by the window manager's title
// bar. Main thread.

#include <string>

namespace quavel::AlertBox {

// Shows `title` over `text` with one button, and returns once it is pressed.
void show(const std::string& title, const std::string& text, const std::string& button);

}  // namespace quavel::AlertBox
