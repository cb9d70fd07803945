/*
 * Builds the card once, with its title and a rule, and rebuilds everything below them each time
 * set() is called. set() picks one of three bodies: a searching line while there is no result, the
 * message of an unsuccessful one, or the facts, genres, text and links of a found sheet. The whole
 * body hangs from one widget, body_, so replacing it clears the previous state in one step. A
 * click on the text's switch travels out through the toggled callback, and the caller passes the
 * flag back in with the next set().
 */
#include "UI/Pages/AlbumSheetCard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/GenreChips.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/InfoCardText.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"
#include "UI/Pages/PageSpinner.h"
#include "UI/Pages/ReadMoreText.h"

namespace quavel {

AlbumSheetCard::AlbumSheetCard(const PageContext& context, std::function<void(bool)> toggled, QWidget* parent)
    : QWidget(parent), context_(context), toggled_(std::move(toggled)) {
    setObjectName(QStringLiteral("albumCard"));
    auto* column = PageParts::card(*this, 26, 14);
    QWidget* card = column->parentWidget();
    // The title must exist before set() runs at the end of the constructor, because set() writes
    // to it.
    title_ = new SectionTitle(PageLook::loc("Sobre el álbum"), PageLook::loc("El disco"), card);
    column->addWidget(title_);
    column->addWidget(HomeParts::rule(card));
    set(std::nullopt, false);
}

void AlbumSheetCard::set(const std::optional<InfoResult<AlbumInfo>>& info, bool expanded) {
    auto* column = static_cast<QVBoxLayout*>(findChild<WebCard*>()->layout());
    // Deleting the body also deletes its children, among them the text widget, so text_ is cleared
    // at once and text() cannot hand out a dangling pointer. On the first call body_ is null and
    // the delete does nothing.
    delete body_;
    text_ = nullptr;
    const auto type = AlbumPageText::typeLabel(info);
    // Set on every call, so a type shown earlier gives way to the default title when the new
    // result has none.
    title_->title()->setText(type ? QString::fromStdString(*type) : PageLook::loc("El disco"));
    body_ = new QWidget(column->parentWidget());
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    if (!info) {
        rows->addWidget(PageSpinner::line(PageLook::loc("Buscando en MusicBrainz y Wikipedia…"), Fonts::text(13), body_));
    } else if (info->kind != InfoResult<AlbumInfo>::Kind::found || !info->value) {
        rows->addWidget(PageParts::note(info->message, body_));
    } else {
        const AlbumInfo& a = *info->value;
        const auto facts = InfoCardText::albumFacts(a);
        if (!facts.empty()) {
            auto* list = new QVBoxLayout;
            list->setSpacing(8);
            for (const auto& f : facts) list->addWidget(PageParts::fact(f.key, f.value, 104, body_));
            rows->addLayout(list);
        }
        if (!a.genres.empty()) rows->addWidget(new GenreChips(a.genres, body_));
        if (a.text) {
            text_ = new ReadMoreText(QString::fromStdString(*a.text), 9, body_);
            // The state is applied before the signal is connected, so restoring it does not call
            // the callback as if the user had clicked.
            text_->setExpanded(expanded);
            connect(text_, &ReadMoreText::expandedChanged, this, [this](bool on) {
                if (toggled_) toggled_(on);
            });
            rows->addWidget(text_);
            const std::string notice = InfoCardText::englishNotice(a.textLang);
            if (!notice.empty()) rows->addWidget(PageParts::note(notice, body_));
        } else {
            rows->addWidget(PageParts::note(Loc::translate("Wikipedia no tiene un artículo sobre este álbum."), body_));
        }
        // A null return adds no row.
        if (QWidget* links = PageParts::links(InfoCardText::albumLinks(a), PageParts::urlOpener(context_), body_))
            rows->addWidget(links);
    }
    column->addWidget(body_);
}

// Reads the texts back from the live widgets, telling them apart by object name: facts give their
// accessible name, notes and the searching line their label text. Renaming those objects would
// silently empty this list. Buttons count only directly inside the "links" widget, which leaves
// out others such as any within the genre chips.
QStringList AlbumSheetCard::shownTexts() const {
    QStringList out;
    if (!body_) return out;
    for (QWidget* w : body_->findChildren<QWidget*>()) {
        if (w->objectName() == "fact") out << w->accessibleName();
        else if (w->objectName() == "note" || w->objectName() == "progressText") out << static_cast<QLabel*>(w)->text();
        else if (auto* b = qobject_cast<QPushButton*>(w); b && w->parentWidget()->objectName() == "links")
            out << b->text() + " " + b->toolTip();
    }
    return out;
}

}  // namespace quavel
