#pragma once
// Stands in for the album's tag sheets (editor, fixer, history) until they
// are in this build: a small sheet over the page naming the sheet and saying
// it is not available yet, closed with its button. Main thread.

#include <QDialog>

#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

namespace quavel::TagSheetPlaceholder {

// The sheet's title ("Editar etiquetas").
QString title(TagSheet sheet);
// Opens the stand-in over `page` without waiting for it; returns it.
QDialog* show(TagSheet sheet, const Album& album, QWidget* page);

}  // namespace quavel::TagSheetPlaceholder
