/*
 * Edits one album's tags in a form and writes them to its files. Typing goes straight into the
 * model, and refresh then sets what is enabled and visible from the model and the saving flag. A
 * save turns the model into jobs, runs them on a pool thread and posts the outcome back; the
 * library then re-reads the files before the sheet closes or shows an error. The saving flag spans
 * that whole path and holds off both closing and a second save.
 */
#include "UI/Tags/TagEditorSheet.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Records/Loc.h"
#include "Records/AppNav.h"
#include "Tags/FixerRules.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

// Uppercases the text after translation, so callers can pass the same wording that serves as a
// placeholder.
QLabel* caption(const QString& text, QWidget* parent) {
    QFont f = Fonts::mono(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return label(text.toUpper(), parent, f, HomeStyle::muted());
}

}  // namespace

TagEditorSheet::TagEditorSheet(Album album, Services services, QWidget* parent)
    : QDialog(parent), model_(std::move(album)), services_(services) {
    // Artwork and navigation fall back to the shared objects. The library has no fallback, and
    // finished calls it without a check.
    if (!services_.artwork) services_.artwork = &ArtworkStore::shared();
    if (!services_.nav) services_.nav = &AppNav::shared();
    setObjectName("TagEditorSheet");
    setWindowTitle(loc("Editar etiquetas"));
    prepareSheet(*this, 860, 640, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, HomeStyle::bg());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new Eyebrow(loc("Editar etiquetas"), this));
    auto* title = HomeParts::title(text(model_.album().title()), Fonts::text(24, QFont::Bold), 2, 1.0, this);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    header->addLayout(titles, 1);
    // The total picks the wording, not the writable count: 1 editable file out of 12 still takes
    // the plural form.
    header->addWidget(label(QString::fromStdString(Loc::plural(int64_t(model_.rows.size()), "%@ de %@ archivo editable",
                                                               "%@ de %@ archivos editables",
                                                               {std::to_string(model_.writableCount()),
                                                                std::to_string(model_.rows.size())})),
                            this, Fonts::mono(11), HomeStyle::muted()),
                      0, Qt::AlignTop);
    column->addLayout(header);

    const bool locked = model_.writableCount() == 0;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const char* names[] = {"Álbum", "Artista del álbum", "Año", "Género"};
    // These point into model_, which lives as long as the sheet, so the handlers below can keep
    // them. The order must match the names above, and albumField relies on it too.
    std::string* values[] = {&model_.fields.title, &model_.fields.albumArtist, &model_.fields.year, &model_.fields.genre};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(5);
        cell->addWidget(caption(loc(names[i]), this));
        auto* field = new QLineEdit(text(*values[i]), this);
        field->setPlaceholderText(loc(names[i]));
        field->setEnabled(!locked);
        if (i == 2) field->setMaximumWidth(140);
        // textEdited fires for user typing only. Calling setText from code changes the field but
        // leaves the model as it was.
        connect(field, &QLineEdit::textEdited, this, [this, target = values[i]](const QString& t) {
            *target = t.toStdString();
            refresh();
        });
        albumFields_.push_back(field);
        cell->addWidget(field);
        // Fills two columns row by row: index 2, the year, lands in row 1, column 0.
        grid->addLayout(cell, i / 2, i % 2);
    }
    column->addLayout(grid);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QString("background: %1;").arg(HomeStyle::line().name(QColor::HexArgb)));
    column->addWidget(rule);

    // Used for both the headings and the row fields, so the columns line up. The -1 marks the
    // title column, which takes the remaining width.
    const int widths[] = {46, 46, -1, 220};
    auto* headings = new QHBoxLayout;
    headings->setSpacing(6);
    const char* headingNames[] = {"DISCO", "Nº", "TÍTULO", "ARTISTA"};
    for (int i = 0; i < 4; ++i) {
        QLabel* h = caption(loc(headingNames[i]), this);
        if (widths[i] > 0) h->setFixedWidth(widths[i]);
        headings->addWidget(h, widths[i] > 0 ? 0 : 1);
    }
    column->addLayout(headings);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields inside, not to the bare list

    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (size_t r = 0; r < model_.rows.size(); ++r) {
        // The handlers below keep pointers to this row's strings, so model_.rows must not grow,
        // shrink or be reordered while the sheet exists.
        TagEditorRow& row = model_.rows[r];
        auto* line = new QWidget(list);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        std::string* cells[] = {&row.discNo, &row.trackNo, &row.title, &row.artist};
        const char* placeholders[] = {nullptr, nullptr, "Título", "Artista"};
        std::vector<QLineEdit*> fields;
        for (int c = 0; c < 4; ++c) {
            auto* field = new QLineEdit(text(*cells[c]), line);
            if (placeholders[c]) field->setPlaceholderText(loc(placeholders[c]));
            if (widths[c] > 0) field->setFixedWidth(widths[c]);
            connect(field, &QLineEdit::textEdited, this, [this, target = cells[c]](const QString& t) {
                *target = t.toStdString();
                refresh();
            });
            h->addWidget(field, widths[c] > 0 ? 0 : 1);
            fields.push_back(field);
        }
        const std::string name = FixerRules::fileName(row.path);
        // Tooltips can be read as rich text, so the file name is escaped to keep characters such
        // as < or & from being taken as markup.
        line->setToolTip(row.writable ? text(name).toHtmlEscaped()
                                      : loc("%@: solo se pueden escribir etiquetas en archivos FLAC", {name}).toHtmlEscaped());
        // This only dims the line. It is refresh that disables it, through rowWidgets_.
        if (!row.writable) {
            auto* dim = new QGraphicsOpacityEffect(line);
            dim->setOpacity(0.55);
            line->setGraphicsEffect(dim);
        }
        rowFields_.push_back(fields);
        rowWidgets_.push_back(line);
        rows->addWidget(line);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // The headings stand over the fields, beside the list's scroll bar while
    // it has one (only a list longer than its room scrolls).
    headings->setContentsMargins(3, 0, 3, 0);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A maximum above 0 means the list scrolls. A bar 14 pixels wide then gives a right margin of
    // 17, and without a bar it returns to 3.
    connect(bar, &QScrollBar::rangeChanged, this, [headings, bar](int, int max) {
        headings->setContentsMargins(3, 0, (max > 0 ? bar->sizeHint().width() : 0) + 3, 0);
    });
    column->addWidget(scroll, 1);

    if (model_.writableCount() < int(model_.rows.size()))
        column->addWidget(symbolLabel("info.circle",
                                      loc("Quavel escribe etiquetas en FLAC. Los demás formatos se muestran pero no se cambian."),
                                      HomeStyle::muted(), Fonts::text(12), this));
    errorLabel_ = label({}, this, Fonts::text(12), Theme::bad());
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    column->addWidget(errorLabel_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label(loc("Antes de escribir se guarda una copia en «Historial de etiquetas»."), this,
                            Fonts::text(11.5), HomeStyle::muted()));
    bottom->addStretch(1);
    progress_ = new QProgressBar(this);
    // A thousand steps for a fraction between 0 and 1: 0.425 becomes 425.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(140);
    progress_->hide();
    bottom->addWidget(progress_);
    cancel_ = new QPushButton(loc("Cancelar"), this);
    // Buttons in a dialog are auto default unless told otherwise, so a focused Cancelar would take
    // Enter away from Guardar.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(loc("Guardar"), this);
    save_->setDefault(true);
    save_->setStyleSheet(QString("QPushButton { background: %1; color: #140c06; border-radius: 5px; padding: 4px 14px; }"
                                 "QPushButton:disabled { background: %2; color: %3; }")
                             .arg(HomeStyle::copper().name(), HomeStyle::card().name(), HomeStyle::muted().name()));
    bottom->addWidget(cancel_);
    bottom->addWidget(save_);
    column->addLayout(bottom);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &TagEditorSheet::save);
    refresh();
}

// Escape and the window's close button both come through here in a QDialog, so ignoring the call
// keeps the sheet open until the running save has reported back.
void TagEditorSheet::reject() {
    if (!saving_) QDialog::reject();
}

void TagEditorSheet::save() {
    // Repeats the conditions that enable the button, because save is public and can be called
    // without it.
    if (saving_ || model_.writableCount() == 0 || !model_.hasChanges()) return;
    saving_ = true;
    error_.reset();
    progress_->setValue(0);
    const std::vector<TagEditJob> jobs = model_.jobs();
    // Changes that yield no job leave nothing to write, so the sheet closes as accepted without
    // starting a thread or re-reading the album.
    if (jobs.empty()) {
        saving_ = false;
        accept();
        return;
    }
    refresh();
    QPointer<TagEditorSheet> self(this);
    // The worker gets its own copies of the jobs and the title and never reads the model, so the
    // writing can go on even if the sheet is destroyed. The guarded pointer is only tested inside
    // the posted calls, on the main thread, where widgets may be touched.
    QThreadPool::globalInstance()->start([self, jobs, title = model_.album().title()] {
        const TagEditOutcome outcome = TagEditorModel::save(title, jobs, [self](double fraction) {
            MainLoop::post([self, fraction] {
                if (self) self->progress_->setValue(int(fraction * 1000));
            });
        });
        MainLoop::post([self, outcome] {
            if (self) self->finished(outcome);
        });
    });
}

void TagEditorSheet::finished(const TagEditOutcome& outcome) {
    // Without a snapshot the library is not re-read. The sheet stays open with the edits in place,
    // ready for another try. The outcome must carry an error text in this case, as it is
    // dereferenced.
    if (outcome.snapshotFailed) {
        saving_ = false;
        error_ = text(*outcome.error);
        refresh();
        return;
    }
    std::vector<std::string> paths;
    // The paths come from the model's original rows rather than from the job list, so the whole
    // album is re-read.
    for (const auto& row : model_.original()) paths.push_back(row.path);
    QPointer<TagEditorSheet> self(this);
    // Copied to locals because the callback may run after the sheet is gone and still has to
    // invalidate the cover.
    Library* library = services_.library;
    ArtworkStore* artwork = services_.artwork;
    AppNav* nav = services_.nav;
    const Album old = model_.album();
    library->reindex(paths, [self, library, artwork, nav, old, outcome] {
        artwork->invalidate(old.id());
        if (!self) return;
        self->saving_ = false;
        // With some files failed, the sheet stays open to show the error, but only after the
        // library has re-read what is now on disk.
        if (outcome.failed > 0) {
            self->error_ = text(outcome.error.value_or(""));
            self->refresh();
            return;
        }
        // Album title or artist changes move the tracks to another album key.
        if (!old.tracks().empty()) {
            // Editing tags leaves the path alone, so the old album's first track can be found
            // again by it in the new track list. If that track now belongs to an album with
            // another id, for instance after a title change, navigation moves there; with the same
            // id it is left as it is.
            const std::string& firstPath = old.tracks().begin()->path;
            for (const Track& t : library->tracks())
                if (t.path == firstPath) {
                    if (auto moved = library->album(t); moved && moved->id() != old.id()) nav->setOpenAlbum(*moved);
                    break;
                }
        }
        self->accept();
    });
}

// Runs after every keystroke and every change of the saving or error state. It never sets the text
// of an input field, so the cursor and the user's typing are undisturbed.
void TagEditorSheet::refresh() {
    const bool locked = model_.writableCount() == 0;
    for (QLineEdit* f : albumFields_) f->setEnabled(!locked && !saving_);
    for (size_t r = 0; r < rowWidgets_.size(); ++r) {
        const bool writable = model_.rows[r].writable;
        // Disabling the line disables the fields inside it, so they need no calls of their own.
        rowWidgets_[r]->setEnabled(writable && !saving_);
    }
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    progress_->setVisible(saving_);
    cancel_->setEnabled(!saving_);
    save_->setEnabled(!saving_ && !locked && model_.hasChanges());
    emit stateChanged();
}

}  // namespace quavel
