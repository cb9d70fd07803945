/*
 * Lists the snapshots that touch an album's files and runs restore, clear and import on them.
 * State changes go through rebuild, which recreates the rows and result lines from the stored
 * entries, flags and texts. Restore and clear follow one path: confirm, set busy, write on a pool
 * thread, post back to the main thread, let the library reindex, then show the result and reload.
 * The worker works on copies and never touches the sheet, whose members belong to the main thread.
 */
#include "UI/Tags/TagHistorySheet.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include <set>

#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Records/SystemErrorText.h"
#include "Tags/FixerRules.h"
#include "Tags/TagHistory.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagHistoryRow.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

// Blocks in a nested event loop until the user answers.
bool askWithBox(QWidget* parent, const TagHistorySheet::Question& q) {
    QMessageBox box(QMessageBox::Question, q.title, q.title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(q.message);
    QPushButton* yes = box.addButton(q.confirm, q.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box.addButton(loc("Cancelar"), QMessageBox::RejectRole);
    box.exec();
    // The answer is found by comparing buttons, since exec's return value is opaque for custom
    // buttons. Escape selects the reject button, so it counts as a no.
    return box.clickedButton() == yes;
}

// A cancelled dialog yields an empty list, which importCopy takes as nothing to do.
std::vector<std::string> chooseWithDialog(QWidget* parent) {
    const QStringList files =
        QFileDialog::getOpenFileNames(parent, loc("Elige copias de etiquetas de Quavel (.json)"), QString(), "JSON (*.json)");
    std::vector<std::string> out;
    for (const QString& f : files) out.push_back(f.toStdString());
    return out;
}

}  // namespace

TagHistorySheet::TagHistorySheet(Album album, Services services, QWidget* parent)
    : QDialog(parent), album_(std::move(album)), services_(std::move(services)) {
    // Empty callbacks get the real dialogs, while callers may pass their own to answer without a
    // window. The library has no such default and must be supplied.
    if (!services_.confirm) services_.confirm = [this](const Question& q) { return askWithBox(this, q); };
    if (!services_.chooseFiles) services_.chooseFiles = [this] { return chooseWithDialog(this); };
    setObjectName("TagHistorySheet");
    setWindowTitle(loc("Historial de etiquetas"));
    prepareSheet(*this, 640, 520, Theme::isDark());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(loc("Historial de etiquetas"), this, sized(20, QFont::Bold)));
    titles->addWidget(label(text(album_.title() + " — " + album_.artist()), this, sized(13), Theme::muted()));
    header->addLayout(titles, 1);
    auto* close = new QPushButton(loc("Cerrar"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* about = label(loc("Antes de cada cambio de etiquetas Quavel guarda cómo estaban. Desde aquí puedes volver a "
                            "cualquier punto; restaurar también se puede deshacer."),
                        this, sized(13), Theme::muted());
    about->setWordWrap(true);
    column->addWidget(about);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    // Result lines live outside the scroll area, so they stay in view however long the history is.
    labels_ = new QVBoxLayout;
    labels_->setSpacing(4);
    column->addLayout(labels_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);

    auto* bottom = new QHBoxLayout;
    clear_ = new QPushButton(Symbols::icon("eraser", Theme::bad()), loc("Borrar etiquetas del álbum…"), this);
    clear_->setAutoDefault(false);
    clear_->setToolTip(loc("Quita título, artista, álbum, año… de los %@ FLAC. Los nombres de archivo y el audio no se tocan.",
                           {std::to_string(flacCount())}));
    bottom->addWidget(clear_);
    bottom->addStretch(1);
    auto* spinner = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as the worker reports no progress.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(60);
    spinner->setTextVisible(false);
    spinner_ = spinner;
    spinner_->hide();
    bottom->addWidget(spinner_);
    import_ = new QPushButton(loc("Importar copia…"), this);
    import_->setAutoDefault(false);
    import_->setToolTip(loc("Añadir una copia de etiquetas guardada fuera de Quavel (por ejemplo, por Claude)"));
    bottom->addWidget(import_);
    column->addLayout(bottom);

    connect(clear_, &QPushButton::clicked, this, &TagHistorySheet::askClear);
    connect(import_, &QPushButton::clicked, this, &TagHistorySheet::importCopy);
    // Must come last: rebuild uses the list layout, the label layout, the clear button and the
    // spinner created above.
    reload();
}

// Taken from the album as it was when the sheet opened; album_ is not replaced after a restore or
// a clear.
std::vector<std::string> TagHistorySheet::paths() const {
    std::vector<std::string> out;
    for (const Track& t : album_.tracks()) out.push_back(t.path);
    return out;
}

// Decides whether clearing is offered at all, and supplies the number shown in the tooltip and the
// question.
int TagHistorySheet::flacCount() const {
    int n = 0;
    for (const Track& t : album_.tracks()) n += FixerRules::isFlacPath(t.path) ? 1 : 0;
    return n;
}

// Run after an import, a restore or a clear, because each can change which entries exist. Passing
// the paths as a set folds duplicates together.
void TagHistorySheet::reload() {
    const std::vector<std::string> all = paths();
    entries_ = TagHistory::entries(std::set<std::string>(all.begin(), all.end()));
    // The open row stays open while its entry is listed.
    if (expanded_ && std::none_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == *expanded_; }))
        expanded_.reset();
    rebuild();
}

// At most one row is open: opening B while A is open just replaces the id. An unset expanded_
// equals no id, so the first click opens the row.
void TagHistorySheet::toggle(const std::string& id) {
    if (expanded_ == id)
        expanded_.reset();
    else
        expanded_ = id;
    rebuild();
}

// The row pointers are dropped first, because the loop below deletes the widgets they point to.
void TagHistorySheet::rebuild() {
    rows_.clear();
    // takeAt hands the layout item to the caller, and the item doesn't own its widget, so both are
    // deleted. The trailing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (entries_.empty()) {
        auto* empty = new QWidget(list_);
        auto* v = new QVBoxLayout(empty);
        v->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setPixmap(Symbols::pixmap("clock.arrow.circlepath", 30, Theme::muted(), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto* words = label(loc("Todavía no hay cambios guardados para este álbum."), empty, sized(13), Theme::muted());
        words->setAlignment(Qt::AlignCenter);
        v->addWidget(words);
        empty->setMinimumHeight(140);
        listLayout_->addWidget(empty);
    }
    for (const TagSnapshot& entry : entries_) {
        auto* row = new TagHistoryRow(entry, expanded_ == entry.id, busy_, list_);
        connect(row, &TagHistoryRow::toggled, this, [this, id = entry.id] { toggle(id); });
        // The lambda carries its own copy of the entry, independent of entries_, which reload
        // replaces.
        connect(row, &TagHistoryRow::restoreRequested, this, [this, entry] { askRestore(entry); });
        rows_.push_back(row);
        listLayout_->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the whole height.
    listLayout_->addStretch(1);

    // Deleting a widget also takes it out of labels_. The pointers are reset at once so that the
    // next rebuild can't delete the same line twice.
    delete messageLine_;
    delete errorLine_;
    messageLine_ = errorLine_ = nullptr;
    if (message_) {
        messageLine_ = symbolLabel("checkmark.circle.fill", *message_, Theme::good(), sized(13), this);
        labels_->addWidget(messageLine_);
    }
    if (error_) {
        errorLine_ = symbolLabel("exclamationmark.triangle.fill", *error_, Theme::bad(), sized(13), this);
        labels_->addWidget(errorLine_);
    }
    clear_->setEnabled(!busy_ && flacCount() > 0);
    spinner_->setVisible(busy_);
    emit stateChanged();
}

void TagHistorySheet::askRestore(const TagSnapshot& entry) {
    // Guards direct calls too, not just clicks on the disabled button, so this path starts no
    // second write while one is running.
    if (busy_) return;
    const Question q{loc("¿Restaurar estas etiquetas?"),
                     loc("Los archivos volverán a tener las etiquetas de %@. Las actuales se guardan antes, por si quieres volver.",
                         {TagHistoryRow::dateText(entry.date).toStdString()}),
                     loc("Restaurar %@ archivo(s)", {std::to_string(entry.files.size())}), false};
    if (services_.confirm(q)) restore(entry);
}

void TagHistorySheet::askClear() {
    if (busy_ || flacCount() == 0) return;
    const Question q{loc("¿Borrar las etiquetas de este álbum?"),
                     loc("El álbum pasará a mostrarse con los nombres de carpeta y de archivo. Se guarda una copia y puedes "
                         "deshacerlo desde este historial."),
                     loc("Borrar etiquetas de %@ archivo(s)", {std::to_string(flacCount())}), true};
    if (services_.confirm(q)) clear();
}

// Expects the question to have been answered already. The old result is cleared before rebuild, so
// no earlier message stands beside the running spinner.
void TagHistorySheet::restore(const TagSnapshot& entry) {
    busy_ = true;
    error_.reset();
    message_.reset();
    rebuild();
    // Only files the library knows are written: an imported snapshot may
    // name any path.
    auto known = std::make_shared<std::set<std::string>>();
    // Collected here on the main thread, so the worker never reads the library's track list. The
    // shared pointer lets the task and its predicate copy a handle instead of the whole set.
    for (const Track& t : services_.library->tracks()) known->insert(t.path);
    // Becomes null when the sheet is destroyed. The library is held by a plain pointer and must
    // outlive the worker and its posted calls.
    QPointer<TagHistorySheet> self(this);
    Library* library = services_.library;
    QThreadPool::globalInstance()->start([self, library, entry, known] {
        std::vector<std::string> written;
        std::optional<QString> failure;
        // The exception is turned into text here because it can't cross to the main thread by
        // itself; it must not escape the pool task.
        try {
            written = TagHistory::restore(entry, [known](const std::string& p) { return known->count(p) > 0; });
        } catch (const std::exception& e) {
            failure = QString::fromStdString(SystemErrorText::of(e));
        }
        MainLoop::post([self, library, written, failure] {
            // Carries the count by value, since it may run later as the reindex callback, after
            // the list of written files has gone.
            const auto finish = [self, failure, count = written.size()] {
                // Only the display depends on the sheet: if it was destroyed meanwhile, the write
                // and the reindex still go ahead and just the result is dropped.
                if (!self) return;
                if (failure)
                    self->error_ = failure;
                else
                    self->message_ = loc("Restaurado: %@ archivo(s).", {std::to_string(count)});
                // Busy must be reset before reload, whose rebuild reads it to enable the buttons
                // and hide the spinner.
                self->busy_ = false;
                self->reload();
            };
            if (failure)
                finish();
            else
                library->reindex(written, finish);
        });
    });
}

// Same sequence as restore, but the paths come from this album, so no check against the library's
// tracks is made.
void TagHistorySheet::clear() {
    busy_ = true;
    error_.reset();
    message_.reset();
    rebuild();
    const std::vector<std::string> all = paths();
    // Built before the task starts, so that the worker needs no access to album_.
    const std::string title = album_.title() + " — " + album_.artist();
    QPointer<TagHistorySheet> self(this);
    Library* library = services_.library;
    QThreadPool::globalInstance()->start([self, library, all, title] {
        std::optional<QString> failure;
        try {
            TagHistory::clear(all, title);
        } catch (const std::exception& e) {
            failure = QString::fromStdString(SystemErrorText::of(e));
        }
        MainLoop::post([self, library, all, failure] {
            const auto finish = [self, failure] {
                if (!self) return;
                if (failure)
                    self->error_ = failure;
                else
                    self->message_ =
                        loc("Etiquetas borradas. Puedes deshacerlo con «Restaurar» en la entrada «Borrar etiquetas».");
                self->busy_ = false;
                self->reload();
            };
            if (failure)
                finish();
            else
                library->reindex(all, finish);
        });
    });
}

// Runs on the main thread without the busy flag or a question, as it adds snapshots and leaves
// restoring them to the user.
void TagHistorySheet::importCopy() {
    const std::vector<std::string> files = services_.chooseFiles();
    if (files.empty()) return;
    int imported = 0;
    for (const std::string& file : files) {
        // Each file has its own try, so a bad one doesn't stop the rest. With three files and one
        // failure, the message counts 2 and the error is shown beside it; of several failures the
        // last one is kept.
        try {
            TagHistory::importFile(file);
            ++imported;
        } catch (const std::exception& e) {
            error_ = QString::fromStdString(SystemErrorText::of(e));
        }
    }
    if (imported >= 1) message_ = loc("Importadas %@ copia(s).", {std::to_string(imported)});
    reload();
}

}  // namespace quavel
