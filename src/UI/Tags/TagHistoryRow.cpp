/*
 * Builds the card for one tag snapshot entirely in the constructor, from the entry and the two
 * flags it is given. Nothing updates it afterwards, so opening, closing or a change of busy state
 * needs a new row, which TagHistorySheet::rebuild makes. Button clicks are only passed on as
 * signals; the sheet decides what they do. The rounded background is painted by the row itself,
 * beneath its child widgets.
 */
#include "UI/Tags/TagHistoryRow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Records/SessionLocale.h"
#include "Tags/FixerRules.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

// Bounds the widgets built for an open row: a snapshot of 45 files gives 30 lines and then "… y 15
// más".
constexpr int kMaxLines = 30;

QString orDash(const std::string& value) { return value.empty() ? QStringLiteral("—") : text(value); }

}  // namespace

// Compares the source exactly as the snapshot stores it, before translation, so these strings are
// keys and not display text. Another spelling or case falls through to "tag".
const char* TagHistoryRow::sourceSymbol(const std::string& source) {
    if (source == "MusicBrainz") return "wand.and.stars";
    if (source == "Claude") return "sparkles";
    if (source == "Restaurar") return "arrow.uturn.backward";
    if (source == "Borrar etiquetas") return "eraser";
    return "tag";
}

// The date counts seconds since the epoch, not milliseconds. The restore question uses this too,
// so it names the snapshot just as its row does.
QString TagHistoryRow::dateText(int64_t date) {
    return SessionLocale::qt().toString(QDateTime::fromSecsSinceEpoch(date).toLocalTime(), QLocale::ShortFormat);
}

TagHistoryRow::TagHistoryRow(const TagSnapshot& entry, bool expanded, bool busy, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setFixedWidth(20);
    icon->setPixmap(Symbols::pixmap(sourceSymbol(entry.source), 16, Theme::accent(), devicePixelRatioF()));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = label(text(entry.title), this, sized(13));
    // Overrides the label's own minimum, which is the width of its text, so a long title can
    // shrink instead of pushing the buttons out.
    title->setMinimumWidth(1);
    titles->addWidget(title);
    titles->addWidget(label(loc("%@ · %@ · %@ archivo(s)", {dateText(entry.date).toStdString(), loc(entry.source.c_str()).toStdString(),
                                                           std::to_string(entry.files.size())}),
                            this, sized(11), Theme::muted()));
    top->addLayout(titles, 1);
    toggle_ = new QPushButton(expanded ? loc("Ocultar") : loc("Ver"), this);
    restore_ = new QPushButton(loc("Restaurar"), this);
    for (QPushButton* b : {toggle_, restore_}) {
        // Push buttons in a dialog are auto-default, so without this Enter could press one of
        // them.
        b->setAutoDefault(false);
        b->setFont(sized(11));
        top->addWidget(b, 0, Qt::AlignTop);
    }
    // Only restoring is blocked while busy; opening a row just reads the entry.
    restore_->setEnabled(!busy);
    column->addLayout(top);

    if (expanded) {
        auto* files = new QVBoxLayout;
        files->setContentsMargins(26, 0, 0, 0);
        files->setSpacing(3);
        const size_t n = entry.files.size();
        for (size_t i = 0; i < std::min<size_t>(n, kMaxLines); ++i) {
            const auto& f = entry.files[i];
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            auto* no = label(text(TagSnapshot::value("TRACKNUMBER", f)), this, Theme::mono());
            no->setFixedWidth(34);
            no->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(no);
            const std::string titleText = TagSnapshot::value("TITLE", f);
            line->addWidget(label(titleText.empty() ? loc("— sin título —") : text(titleText), this, sized(11)));
            line->addWidget(label(text(TagSnapshot::value("ARTIST", f)), this, sized(11), Theme::muted()));
            line->addStretch(1);
            auto* name = label(text(FixerRules::fileName(f.path)), this, sized(10), Theme::muted());
            name->setMaximumWidth(220);
            // The maximum width alone would cut off the end of a long name. Eliding in the middle
            // keeps its start and its extension, and the measurement relies on label() having
            // already set the font.
            name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideMiddle, 220));
            line->addWidget(name);
            files->addLayout(line);
            ++fileLines_;
        }
        // The subtraction is unsigned, so it may only run when n is above the limit.
        if (n > kMaxLines)
            files->addWidget(label(loc("… y %@ más", {std::to_string(n - kMaxLines)}), this, sized(10), Theme::muted()));
        // The album line is read from the first file alone, so it doesn't show where other files
        // differ; an entry without files has no line.
        if (n > 0) {
            files->addSpacing(2);
            files->addWidget(label(loc("Álbum guardado: %@ · Artista del álbum: %@",
                                       {orDash(TagSnapshot::value("ALBUM", entry.files[0])).toStdString(),
                                        orDash(TagSnapshot::value("ALBUMARTIST", entry.files[0])).toStdString()}),
                                   this, sized(10), Theme::muted()));
        }
        column->addLayout(files);
    }
    connect(toggle_, &QPushButton::clicked, this, &TagHistoryRow::toggled);
    connect(restore_, &QPushButton::clicked, this, &TagHistoryRow::restoreRequested);
}

void TagHistoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::panelHi();
    // Only the background is translucent, letting the sheet's colour through; the child widgets
    // paint over it at full strength.
    fill.setAlphaF(0.45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, fill);
}

}  // namespace quavel
