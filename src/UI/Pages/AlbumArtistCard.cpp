/*
 * Builds a fixed frame once and refills two boxes inside it whenever the artist lookup has news.
 * The constructor chooses one of two arrangements from the page width, fills in the album count
 * and calls set without a result, which shows the searching line. Each later set empties and
 * rebuilds the biography and the facts, while portrait and count stay. factTexts and bioTexts read
 * the content back from the child widgets by object name, so renaming those objects changes their
 * results.
 */
#include "UI/Pages/AlbumArtistCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Records/Loc.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/ArtistPortrait.h"
#include "UI/Pages/GenreChips.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/InfoCardText.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"
#include "UI/Pages/PageSpinner.h"
#include "UI/Pages/ReadMoreText.h"

namespace quavel {

namespace {

QVBoxLayout* box(QWidget* w, int spacing) {
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Child widgets go first, because deleting a widget also takes its item out of the layout; the
// loop then removes what is left, such as spacings and nested layouts. The box's own layout
// survives, as set goes on to fill it. Deleting at once, not later, keeps old texts from being
// found beside the new ones.
void clear(QWidget* w) {
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    if (QLayout* l = w->layout())
        while (QLayoutItem* item = l->takeAt(0)) delete item;
}

}  // namespace

// The arrangement is settled here from the given width; resizing the card afterwards does not
// switch it.
AlbumArtistCard::AlbumArtistCard(const PageContext& context, Album album, double width,
                                 std::function<void(bool)> toggled, QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), wide_(AlbumPageText::wide(width)),
      toggled_(std::move(toggled)) {
    setObjectName(QStringLiteral("artistCard"));
    auto* column = PageParts::card(*this, 28, 18);
    // The column belongs to an inner card widget, which has to be the parent of the content made
    // below.
    QWidget* card = column->parentWidget();

    auto* head = new QHBoxLayout;
    head->addWidget(new SectionTitle(PageLook::loc("Sobre el artista"), QString::fromStdString(album_.artist()), card),
                    0, Qt::AlignBottom);
    head->addStretch(1);
    auto* open = new PillButton(PageLook::loc("VER ARTISTA →"), card);
    open->setObjectName(QStringLiteral("openArtist"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (context_.navigate) context_.navigate(ArtistRef{album_.artist()});
    });
    open_ = open;
    head->addWidget(open, 0, Qt::AlignBottom);
    column->addLayout(head);
    column->addWidget(HomeParts::rule(card));

    auto* portrait = new QWidget(card);
    auto* portraitColumn = box(portrait, 12);
    ArtistPortrait::Look look;
    portraitColumn->addWidget(new ArtistPortrait(context_, album_.artist(), look, portrait), 0, Qt::AlignHCenter);
    QFont countFont = Fonts::mono(10, QFont::DemiBold);
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    count_ = HomeParts::label(QString(), countFont, HomeStyle::copper(), portrait);
    count_->setAlignment(Qt::AlignHCenter);
    count_->setWordWrap(true);
    portraitColumn->addWidget(count_);
    portraitColumn->addStretch(1);
    // The fixed width makes a long album count wrap instead of widening the portrait's column.
    portrait->setFixedWidth(204);

    bioBox_ = new QWidget(card);
    box(bioBox_, 14);
    factsBox_ = new QWidget(card);
    box(factsBox_, 10);
    // Wide pages get three columns, in which portrait, facts and the two gaps take 204 + 300 + 2 ×
    // 36 = 576 px. In a row of 1200 px the biography is left with 624 px.
    if (wide_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(36);
        row->addWidget(portrait, 0, Qt::AlignTop);
        row->addWidget(bioBox_, 1, Qt::AlignTop);
        factsBox_->setFixedWidth(300);
        row->addWidget(factsBox_, 0, Qt::AlignTop);
        column->addLayout(row);
    } else {
        // On narrower pages the facts take the room beside the portrait, and the biography gets
        // the full width below.
        auto* row = new QHBoxLayout;
        row->setSpacing(22);
        row->addWidget(portrait, 0, Qt::AlignTop);
        row->addWidget(factsBox_, 1, Qt::AlignTop);
        column->addLayout(row);
        column->addWidget(bioBox_);
    }
    // Comes last because it and set write to the count label and the two boxes, which must exist
    // by then.
    followLibrary();
    set(std::nullopt, false);
}

void AlbumArtistCard::followLibrary() {
    count_->setText(QString::fromStdString(InfoCardText::albumCount(context_.library->albumsBy(album_.artist()).size())));
}

QString AlbumArtistCard::countText() const { return count_->text(); }

// No result means still searching; a result that is not found, or has no value, shows its message
// alone; otherwise both boxes are filled. bio_ stays null in the first two cases and for an artist
// without a biography, so users of bio() must check it.
void AlbumArtistCard::set(const std::optional<InfoResult<ArtistInfo>>& info, bool expanded) {
    clear(bioBox_);
    clear(factsBox_);
    // The old text widget was deleted with the box's children, so the pointer is reset before any
    // early return can leave it dangling.
    bio_ = nullptr;
    auto* bio = static_cast<QVBoxLayout*>(bioBox_->layout());
    auto* facts = static_cast<QVBoxLayout*>(factsBox_->layout());
    if (!info) {
        bio->addWidget(PageSpinner::line(PageLook::loc("Buscando al artista…"), Fonts::text(13), bioBox_));
        return;
    }
    if (info->kind != InfoResult<ArtistInfo>::Kind::found || !info->value) {
        bio->addWidget(PageParts::note(info->message, bioBox_));
        return;
    }
    const ArtistInfo& i = *info->value;
    if (i.bio) {
        bio_ = new ReadMoreText(QString::fromStdString(*i.bio), 8, bioBox_);
        // Set before the signal is connected, so restoring the state is not reported to toggled_
        // as a user's switch.
        bio_->setExpanded(expanded);
        connect(bio_, &ReadMoreText::expandedChanged, this, [this](bool on) {
            if (toggled_) toggled_(on);
        });
        bio->addWidget(bio_);
        const std::string notice = InfoCardText::englishNotice(i.bioLang);
        if (!notice.empty()) bio->addWidget(PageParts::note(notice, bioBox_));
    } else {
        bio->addWidget(PageParts::note(Loc::translate("Wikipedia no tiene una biografía de este artista."), bioBox_));
    }
    // The links can be null, and then nothing is added.
    if (QWidget* links = PageParts::links(InfoCardText::artistLinks(i), PageParts::urlOpener(context_), bioBox_))
        bio->addWidget(links);

    for (const auto& f : InfoCardText::artistCardFacts(i)) facts->addWidget(PageParts::fact(f.key, f.value, 84, factsBox_));
    if (!i.genres.empty()) {
        facts->addSpacing(6);
        facts->addWidget(new Eyebrow(PageLook::loc("Estilos"), factsBox_));
        facts->addWidget(new GenreChips(i.genres, factsBox_));
    }
    const auto members = InfoCardText::currentMembers(i);
    if (!members.empty()) {
        facts->addSpacing(6);
        facts->addWidget(new Eyebrow(PageLook::loc("Miembros"), factsBox_));
        auto* list = new QVBoxLayout;
        list->setSpacing(3);
        QColor ink = HomeStyle::fg();
        ink.setAlphaF(0.85);
        for (const auto& name : members) {
            auto* l = HomeParts::label(QString::fromStdString(name), Fonts::text(13), ink, factsBox_);
            l->setObjectName(QStringLiteral("member"));
            list->addWidget(l);
        }
        facts->addLayout(list);
    }
}

QStringList AlbumArtistCard::factTexts() const {
    QStringList out;
    for (QWidget* w : factsBox_->findChildren<QWidget*>()) {
        // The cast to a label relies on set giving the name "member" to labels only.
        if (w->objectName() == "fact") out << w->accessibleName();
        else if (w->objectName() == "member") out << "member=" + static_cast<QLabel*>(w)->text();
    }
    return out;
}

QStringList AlbumArtistCard::bioTexts() const {
    QStringList out;
    for (QWidget* w : bioBox_->findChildren<QWidget*>()) {
        // Buttons count only when their direct parent is the links widget, which leaves out other
        // buttons in the box.
        if (w->objectName() == "note" || w->objectName() == "progressText") out << static_cast<QLabel*>(w)->text();
        else if (auto* b = qobject_cast<QPushButton*>(w); b && w->parentWidget()->objectName() == "links")
            out << b->text() + " " + b->toolTip();
    }
    return out;
}

}  // namespace quavel
