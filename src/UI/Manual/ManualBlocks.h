#pragma once
// The widgets of a manual page: the chapter's header, one widget per block
// kind, the tip and warning callouts, and the key table. Colours come from the
// theme of the moment; a page is rebuilt when the appearance changes. Texts
// are selectable, and a link calls `onLink` with its target ("chapter" or
// "chapter#section"). Main thread.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "UI/Manual/ManualModel.h"

namespace quavel::ManualBlocks {

using LinkHandler = std::function<void(const QString& target)>;

// The chapter's symbol and title.
QWidget* header(const MChapter& chapter);
// One block. A heading with an anchor is named "section:<anchor>", so a link
// to it can find it.
QWidget* block(const MBlock& block, const LinkHandler& onLink);
// A framed hint: symbol and title in `colour`, then the text.
QWidget* callout(const std::string& text, const char* symbol, const QColor& colour, const QString& title,
                 const LinkHandler& onLink);

}  // namespace quavel::ManualBlocks
