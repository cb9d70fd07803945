/*
 * Shows the last credits it was given in one of three states: a searching line, a card of people,
 * or nothing at all. setCredits stores the result and rebuild replaces the whole body from it. The
 * badge counts are read from the shared credit index while the card is built, so refresh has to
 * build the card again to pick up new ones. A click on a person goes out through the context's
 * navigate callback.
 */
#include "UI/Pages/AlbumCreditsCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Info/CreditsBuilder.h"
#include "Library/CreditIndex.h"
#include "Records/FormatText.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLink.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageSpinner.h"

namespace quavel {

namespace {

// The "+N" capsule.
class CountBadge : public QLabel {
public:
    CountBadge(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(Fonts::mono(10, QFont::DemiBold));
        // The margins are part of the label's size hint and leave the capsule room around the
        // text.
        setContentsMargins(7, 2, 7, 2);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, HomeStyle::copper());
        setPalette(pal);
    }

protected:
    // The capsule is painted first so that the label's text lands on top of it. The painter must
    // be ended before the base class call, which opens its own painter on the same widget.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = HomeStyle::copper();
        fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.end();
        QLabel::paintEvent(event);
    }
};

// One person: a link to their page.
class PersonRow : public PageLink {
public:
    PersonRow(const Credit& credit, int64_t others, std::function<void()> open, QWidget* parent)
        : PageLink(std::move(open), parent) {
        // personRows finds the rows by this name.
        setObjectName(QStringLiteral("creditRow"));
        setAccessibleName(QString::fromStdString(credit.name));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(HomeParts::label(QString::fromStdString(credit.name), Fonts::text(14, QFont::DemiBold),
                                          HomeStyle::fg(), this));
        auto* roles = HomeParts::label(QString::fromStdString(AlbumPageText::roleLine(credit)), Fonts::mono(10.5),
                                       HomeStyle::muted(), this);
        roles->setWordWrap(true);
        texts->addWidget(roles);
        line->addLayout(texts, 1);
        line->addSpacing(6);
        // At zero there is no badge; one other album already gives "+1".
        if (others >= 1) {
            auto* badge = new CountBadge("+" + QString::number(others), this);
            badge->setToolTip(QString::fromStdString(AlbumPageText::otherAlbumsTip(others)));
            badge->setObjectName(QStringLiteral("othersBadge"));
            line->addWidget(badge, 0, Qt::AlignTop);
        }
    }
};

}  // namespace

AlbumCreditsCard::AlbumCreditsCard(const PageContext& context, CreditIndex& index, QWidget* parent)
    : QWidget(parent), context_(context), index_(index) {
    setObjectName(QStringLiteral("creditsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// One is taken off for the album being shown, so a person with four entries gets 3. The size is
// made signed before the subtraction, since an unsigned 0 - 1 would wrap to a huge number; the
// result is then held at 0 or more. A person the index does not know also gives 0.
int64_t AlbumCreditsCard::otherAlbums(const CreditIndex& index, const Credit& credit) {
    const auto entry = index.entry(credit.name, credit.mbid);
    return entry ? std::max<int64_t>(0, int64_t(entry->roles.size()) - 1) : 0;
}

void AlbumCreditsCard::setCredits(const std::optional<InfoResult<AlbumCredits>>& credits) {
    // The copy is kept so that refresh can rebuild without a new lookup.
    credits_ = credits;
    rebuild();
}

void AlbumCreditsCard::refresh() {
    // The other two states show nothing from the index.
    if (shown_ == Shown::card) rebuild();
}

QList<QWidget*> AlbumCreditsCard::personRows() const {
    return findChildren<QWidget*>(QStringLiteral("creditRow"));
}

void AlbumCreditsCard::rebuild() {
    // Deleting the body also takes it out of the layout. The pointer is cleared at once because
    // the branch without credits returns early and leaves no new body.
    delete body_;
    body_ = nullptr;
    if (!credits_) {
        shown_ = Shown::loading;
        body_ = PageSpinner::line(PageLook::loc("Buscando los créditos en MusicBrainz…"), Fonts::text(13), this);
    } else if (credits_->kind != InfoResult<AlbumCredits>::Kind::found || !credits_->value) {
        shown_ = Shown::nothing;
        // Hides the whole widget so it leaves no gap on the page; the setVisible at the end brings
        // it back when a later result has something to show.
        setVisible(false);
        return;
    } else {
        shown_ = Shown::card;
        auto* card = new WebCard(28, this);
        body_ = card;
        auto* column = static_cast<QVBoxLayout*>(card->layout());
        column->setSpacing(18);
        auto* head = new QHBoxLayout;
        head->addWidget(new SectionTitle(PageLook::loc("Créditos"), PageLook::loc("Quién hizo este disco"), card), 0,
                        Qt::AlignBottom);
        head->addStretch(1);
        head->addWidget(HomeParts::label(PageLook::loc("Pulsa un nombre para ver en qué más discos aparece"),
                                         Fonts::mono(10.5), HomeStyle::muted(), card),
                        0, Qt::AlignBottom);
        column->addLayout(head);
        column->addWidget(HomeParts::rule(card));
        auto* gridHost = new QWidget(card);
        // With no upper limit the columns share the whole width. Two need 2 × 300 + 28 = 628 px
        // and three need 956, so a width of 900 gives two columns of (900 - 28) / 2 = 436 px.
        auto* grid = new AdaptiveGridLayout(300, std::numeric_limits<int>::max(), 28, 24, gridHost);
        for (const auto& group : AlbumPageText::creditGroups(credits_->value->credits)) {
            auto* cell = new QWidget(gridHost);
            auto* cellColumn = new QVBoxLayout(cell);
            cellColumn->setContentsMargins(0, 0, 0, 0);
            cellColumn->setSpacing(10);
            cellColumn->addWidget(new Eyebrow(QString::fromStdString(CreditsBuilder::shown(group.key)), cell));
            for (const Credit& c : group.credits) {
                // Name, id and callback are copied, because the list of groups lives only as long
                // as this loop and the click comes later.
                auto open = [nav = context_.navigate, ref = CreditRef{c.name, c.mbid}] {
                    if (nav) nav(ref);
                };
                cellColumn->addWidget(new PersonRow(c, otherAlbums(index_, c), open, cell));
            }
            cellColumn->addStretch(1);
            grid->addWidget(cell);
        }
        column->addWidget(gridHost);
        QColor foot = HomeStyle::muted();
        foot.setAlphaF(0.7);
        column->addWidget(HomeParts::label(PageLook::loc("Datos: MusicBrainz (CC0)."), Fonts::mono(10), foot, card));
    }
    layout()->addWidget(body_);
    setVisible(true);
}

}  // namespace quavel
