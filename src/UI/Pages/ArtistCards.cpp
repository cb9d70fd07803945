/*
 * Fills the two artist cards from a lookup result that may be pending, failed or found. Each card
 * gets its frame, title and rule once, in the constructor; every later set() throws away the body
 * below the rule and builds a new one, so no row has to be updated in place. Pointers into a body
 * are therefore good only until the next set(). The shown texts are read back from the live
 * widgets by object name and type, which ties the names given while building to the ones texts()
 * looks for.
 */
#include "UI/Pages/ArtistCards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Pages/GenreChips.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/InfoCardText.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"
#include "UI/Pages/PageSpinner.h"
#include "UI/Pages/ReadMoreText.h"

namespace quavel {

namespace {

// The card's column below its title and rule, replaced at each change.
QWidget* freshBody(QWidget*& body, QVBoxLayout* column, int spacing) {
    // Deleting the old body takes its rows with it and drops it from the column. On the first call
    // body is null and the delete does nothing.
    delete body;
    body = new QWidget(column->parentWidget());
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    column->addWidget(body);
    return body;
}

// The cast holds for bodies made by freshBody, which always installs a QVBoxLayout.
QVBoxLayout* rowsOf(QWidget* body) { return static_cast<QVBoxLayout*>(body->layout()); }

QStringList texts(QWidget* body) {
    QStringList out;
    if (!body) return out;
    for (QWidget* w : body->findChildren<QWidget*>()) {
        // Rows are recognised by object name first, then by widget type. A push button counts only
        // when its direct parent is named "links", so other buttons in the body are left out.
        const QString name = w->objectName();
        if (name == "fact" || name == "member") out << w->accessibleName();
        else if (name == "note" || name == "memberOf") out << static_cast<QLabel*>(w)->text();
        else if (auto* e = qobject_cast<Eyebrow*>(w)) out << "eyebrow:" + e->text();
        else if (auto* g = qobject_cast<GenreChips*>(w)) out << "chips:" + g->texts().join(",");
        else if (auto* b = qobject_cast<QPushButton*>(w); b && w->parentWidget()->objectName() == "links")
            out << b->text() + " " + b->toolTip();
    }
    return out;
}

// The column's parent widget is the card itself, which is how the title and rule, and later the
// body, get the right parent.
QVBoxLayout* titled(QWidget& host, double padding, int spacing, const char* eyebrow, const char* title) {
    QVBoxLayout* column = PageParts::card(host, padding, spacing);
    QWidget* card = column->parentWidget();
    column->addWidget(new SectionTitle(PageLook::loc(eyebrow), PageLook::loc(title), card));
    column->addWidget(HomeParts::rule(card));
    return column;
}

}  // namespace

// The frame has to exist before the first set(), which looks the card up among the direct
// children. That first call passes no result, so the card starts out with its spinner.
ArtistBioCard::ArtistBioCard(const PageContext& context, std::string name, QWidget* parent)
    : QWidget(parent), context_(context), name_(std::move(name)) {
    setObjectName(QStringLiteral("bioCard"));
    titled(*this, 28, 14, "Biografía", "Historia");
    set(std::nullopt);
}

void ArtistBioCard::set(const std::optional<InfoResult<ArtistInfo>>& info) {
    // The card is the direct child that titled() added; the body lies deeper, inside the card, and
    // is not matched.
    auto* column = static_cast<QVBoxLayout*>(findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)->layout());
    QWidget* body = freshBody(body_, column, 14);
    // The old text widget went with the old body, so the pointer is cleared here and stays null
    // unless a biography is shown below.
    text_ = nullptr;
    QVBoxLayout* rows = rowsOf(body);
    // No result at all means the answer is still awaited, which is different from an answer
    // without a sheet.
    if (!info) {
        auto* spinner = new PageSpinner(16, body);
        spinner->setObjectName(QStringLiteral("progress"));
        rows->addWidget(spinner);
        return;
    }
    if (info->kind != InfoResult<ArtistInfo>::Kind::found || !info->value) {
        rows->addWidget(PageParts::note(info->message, body, 13));
        return;
    }
    const ArtistInfo& i = *info->value;
    // A sheet without a biography is still a found sheet: a note takes the text's place and the
    // links below are added all the same.
    if (i.bio) {
        text_ = new ReadMoreText(QString::fromStdString(*i.bio), 14, body);
        rows->addWidget(text_);
        const std::string notice = InfoCardText::englishNotice(i.bioLang);
        if (!notice.empty()) rows->addWidget(PageParts::note(notice, body, 12));
    } else {
        rows->addWidget(PageParts::note(Loc::translate("Wikipedia no tiene una biografía de «%@».", {name_}), body, 13));
    }
    if (QWidget* links = PageParts::links(InfoCardText::artistLinks(i), PageParts::urlOpener(context_), body))
        rows->addWidget(links);
}

QStringList ArtistBioCard::shownTexts() const { return texts(body_); }

bool ArtistBioCard::showsProgress() const { return body_ && body_->findChild<QWidget*>("progress"); }

ArtistFactsCard::ArtistFactsCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("factsCard"));
    titled(*this, 24, 10, "Ficha", "Datos");
    set(std::nullopt, std::nullopt);
}

// A found sheet wins outright. While loading, or after an answer without a sheet, the roles from
// the credits entry stand in, and with no entry either a single note is shown.
void ArtistFactsCard::set(const std::optional<InfoResult<ArtistInfo>>& info,
                          const std::optional<CreditIndex::Entry>& entry) {
    auto* column = static_cast<QVBoxLayout*>(findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)->layout());
    QWidget* body = freshBody(body_, column, 10);
    QVBoxLayout* rows = rowsOf(body);
    // Section heading with 6 pixels of extra room above it, to set it off from the rows before.
    auto eyebrow = [&](const char* text) {
        rows->addSpacing(6);
        rows->addWidget(new Eyebrow(PageLook::loc(text), body));
    };
    if (info && info->kind == InfoResult<ArtistInfo>::Kind::found && info->value) {
        const ArtistInfo& i = *info->value;
        for (const auto& f : InfoCardText::artistPageFacts(i)) rows->addWidget(PageParts::fact(f.key, f.value, 100, body));
        if (!i.genres.empty()) {
            eyebrow("Estilos");
            rows->addWidget(new GenreChips(i.genres, body));
        }
        if (!i.members.empty()) {
            eyebrow("Miembros");
            for (const auto& m : InfoCardText::listedMembers(i)) {
                auto* line = new QWidget(body);
                line->setObjectName(QStringLiteral("member"));
                const std::string played = InfoCardText::instruments(m);
                // texts() reports this accessible name, so the two halves stay separable:
                // "Ana|bajo", or "Ana|" when no instrument is known.
                line->setAccessibleName(QString::fromStdString(m.name + "|" + played));
                auto* row = new QHBoxLayout(line);
                row->setContentsMargins(0, 0, 0, 0);
                // Current members stand out in semi-bold and the full text colour; former ones are
                // plain and muted.
                row->addWidget(HomeParts::label(QString::fromStdString(m.name),
                                                Fonts::text(13, m.current ? QFont::DemiBold : QFont::Normal),
                                                m.current ? HomeStyle::fg() : HomeStyle::muted(), line));
                row->addStretch(1);
                row->addWidget(HomeParts::label(QString::fromStdString(played), Fonts::mono(10), HomeStyle::muted(), line));
                rows->addWidget(line);
            }
        }
        if (!i.memberOf.empty()) {
            eyebrow("Miembro de");
            auto* groups = HomeParts::label(QString::fromStdString(InfoCardText::memberOfLine(i)), Fonts::text(13),
                                            HomeStyle::fg(), body);
            // texts() casts a widget with this name to QLabel, so the name belongs on the label
            // itself.
            groups->setObjectName(QStringLiteral("memberOf"));
            groups->setWordWrap(true);
            rows->addWidget(groups);
        }
        // Facts from the credits index are not mixed into a sheet, even when the sheet has few
        // rows.
        return;
    }
    if (!entry) {
        rows->addWidget(PageParts::note(Loc::translate("Sin datos todavía."), body, 13));
        return;
    }
    for (const auto& f : InfoCardText::creditFacts(entry->roles)) rows->addWidget(PageParts::fact(f.key, f.value, 100, body));
}

QStringList ArtistFactsCard::shownTexts() const { return texts(body_); }

}  // namespace quavel
