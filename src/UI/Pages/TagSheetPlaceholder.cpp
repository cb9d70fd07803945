/*
 * Builds a window-modal dialog from a placeholder view, a line naming the album and a close
 * button, and opens it without blocking the caller. Both the window title and the view take their
 * text from the same function, so they agree.
 */
#include "UI/Pages/TagSheetPlaceholder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Kit/PlaceholderView.h"
#include "UI/Pages/PageLook.h"

namespace quavel::TagSheetPlaceholder {

QString title(TagSheet sheet) {
    switch (sheet) {
        case TagSheet::editor: return PageLook::loc("Editar etiquetas");
        case TagSheet::fixer: return PageLook::loc("Completar datos desde MusicBrainz");
        case TagSheet::history: return PageLook::loc("Historial de etiquetas");
    }
    // A value outside the three cases gets an empty title.
    return {};
}

QDialog* show(TagSheet sheet, const Album& album, QWidget* page) {
    auto* dialog = new QDialog(page);
    dialog->setObjectName(QStringLiteral("tagSheetPlaceholder"));
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title(sheet));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new PlaceholderView(title(sheet), "tag", QSize(420, 200), dialog));
    auto* text = new QLabel(PageLook::loc("«%@»: esta función aún no está disponible.", {album.title()}), dialog);
    // An album title holding something like <b> shows as typed instead of being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(PageLook::loc("Cerrar"));
    // Close has the reject role, so the box emits rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->open();
    return dialog;
}

}  // namespace quavel::TagSheetPlaceholder
