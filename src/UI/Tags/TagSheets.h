#pragma once
// Opens one of an album's tag sheets (editor, fixer, history) as a window-
// modal sheet over a page; it deletes itself when closed. Main thread.

#include "UI/Pages/PageContext.h"

namespace quavel::TagSheets {

void open(TagSheet sheet, const Album& album, QWidget* page, Library* library, ArtworkStore* artwork = nullptr);

}  // namespace quavel::TagSheets
