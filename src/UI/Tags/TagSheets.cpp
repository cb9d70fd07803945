/*
 * Builds the dialog for the requested kind of sheet, with the library and artwork store it works
 * on, then shows it over the page and returns without waiting for the user.
 */
#include "UI/Tags/TagSheets.h"

#include "UI/Kit/WindowFit.h"
#include "UI/Tags/TagEditorSheet.h"
#include "UI/Tags/TagFixerSheet.h"
#include "UI/Tags/TagHistorySheet.h"

namespace quavel::TagSheets {

void open(TagSheet sheet, const Album& album, QWidget* page, Library* library, ArtworkStore* artwork) {
    QDialog* dialog = nullptr;
    switch (sheet) {
        case TagSheet::editor: dialog = new TagEditorSheet(album, {library, artwork, nullptr}, page); break;
        // The artwork store comes third here but second for the editor, so the two lists can't be
        // swapped.
        case TagSheet::fixer: dialog = new TagFixerSheet(album, {library, nullptr, artwork}, page); break;
        case TagSheet::history: {
            TagHistorySheet::Services services;
            services.library = library;
            dialog = new TagHistorySheet(album, std::move(services), page);
            break;
        }
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    WindowFit::open(dialog, dialog->size());
    dialog->open();
}

}  // namespace quavel::TagSheets
