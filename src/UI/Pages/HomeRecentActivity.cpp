/*
 * Shows one of two album lists as a row of cards, chosen by tabs. setDigest keeps both lists, so
 * setTab can switch without new data, and both end in rebuild. rebuild turns the chosen list into
 * albums with captions, compares it with what is shown and reuses the cards that still match.
 * shown_ and cards_ run in parallel, entry by entry, and must be replaced together.
 */
#include "UI/Pages/HomeRecentActivity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <unordered_map>

#include "Library/HomeDigest.h"
#include "Records/AppNav.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PageText.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/HomeAlbumCard.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/ReflowLayout.h"
#include "UI/Pages/SideRow.h"

namespace quavel {
namespace {

// Between two album cards, their shadows' margins included.
constexpr int kCardGap = 26 - 2 * HomeAlbumCard::kShadowMargin;

// A tab: its label, and under it a short gradient capsule while chosen.
class TabButton : public QWidget {
public:
    TabButton(const QString& text, std::function<void()> choose, QWidget* parent)
        : QWidget(parent), text_(text), choose_(std::move(choose)) {
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics fm(font());
        // The height is the text, a gap of 6 and the 3 px capsule; the width is at least 46
        // because the capsule is that wide. The size is fixed once, which works because neither
        // text nor font changes later.
        setFixedSize(std::max(46, fm.horizontalAdvance(text_) + 4), fm.height() + 6 + 3);
    }
    void setChosen(bool chosen) {
        chosen_ = chosen;
        update();
    }
    // Hides QWidget::font(), so measuring and painting use this font whatever is set on the
    // widget.
    QFont font() const {
        QFont f = Fonts::mono(13, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        return f;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics fm(font());
        p.setFont(font());
        p.setPen(chosen_ ? HomeStyle::fg() : HomeStyle::muted());
        p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignCenter, text_);
        if (!chosen_) return;
        const QRectF bar((width() - 46) / 2.0, height() - 3, 46, 3);
        QPainterPath capsule;
        capsule.addRoundedRect(bar, 1.5, 1.5);
        p.fillPath(capsule, HomeStyle::grad(bar));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release inside the tab, so a press can be called off by moving away before
        // letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose_();
    }

private:
    QString text_;
    std::function<void()> choose_;
    bool chosen_ = false;
};

}  // namespace

HomeRecentActivity::HomeRecentActivity(const PageContext& context, AppNav& nav, QWidget* parent)
    : QWidget(parent), context_(context), nav_(nav) {
    setObjectName(QStringLiteral("RecentActivityCard"));
    auto* column = HomeParts::cardColumn(*this, 18);
    QWidget* card = column->parentWidget();
    // The album cards keep room for their shadows: the row starts that much
    // further left so that the covers line up with the heading.
    const int shadow = HomeAlbumCard::kShadowMargin;
    // The left margin gives up the shadow's width for the cards. The header, the rule and the
    // empty text add it back themselves, so they still start at 34.
    column->setContentsMargins(34 - shadow, 34, 34, 34);
    // The title, then the tabs and "MÁS" beside it, or under it on a narrow page.
    auto* header = new ReflowLayout(28, 14);
    header->setContentsMargins(shadow, 0, 0, 0);
    header->addPart(new SectionTitle(PageLook::loc("Tu música"), PageLook::loc("Actividad reciente"), card), 0,
                    Qt::AlignBottom);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(28);
    const char* names[] = {"REPRODUCIDO", "AÑADIDO"};
    for (int i = 0; i < 2; ++i) {
        auto* tab = new TabButton(PageLook::loc(names[i]), [this, i] { setTab(i); }, card);
        tabs_[i] = tab;
        controls->addWidget(tab, 0, Qt::AlignBottom);
    }
    controls->addStretch(1);
    more_ = new PillButton(PageLook::loc("MÁS"), card);
    connect(more_, &QPushButton::clicked, this, [this] {
        // tab_ is read at the time of the click, so one connection serves both tabs.
        nav_.setRequest(SidebarItem::smart(tab_ == 0 ? SmartList::played : SmartList::recent));
    });
    controls->addWidget(more_, 0, Qt::AlignBottom);
    header->addPart(controls, 1, Qt::AlignBottom);
    column->addLayout(header);
    auto* ruleRow = new QHBoxLayout;
    ruleRow->setContentsMargins(shadow, 0, 0, 0);
    ruleRow->addWidget(HomeParts::rule(card));
    column->addLayout(ruleRow);
    row_ = HomeParts::row(card);
    column->addWidget(row_);
    QColor faint(Qt::white);
    faint.setAlphaF(0.7f);
    emptyBox_ = new QWidget(card);
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    emptyColumn->setContentsMargins(shadow, 40, 0, 40);
    empty_ = HomeParts::label(QString(), Fonts::text(14), faint, emptyBox_);
    emptyColumn->addWidget(empty_);
    column->addWidget(emptyBox_);
    // Has to come last: it runs rebuild, which uses the tabs, the row and the empty box created
    // above.
    setTab(1);
}

// Tab 0 is the played list; any other value shows the added one. The buttons are held as QWidget
// because their class is local to this file, hence the casts.
void HomeRecentActivity::setTab(int tab) {
    tab_ = tab;
    static_cast<TabButton*>(tabs_[0])->setChosen(tab == 0);
    static_cast<TabButton*>(tabs_[1])->setChosen(tab == 1);
    rebuild();
}

void HomeRecentActivity::setDigest(const HomeDigest& digest, double now) {
    played_ = digest.played;
    added_ = digest.added;
    now_ = now;
    rebuild();
}

// Reads the explicit hidden flag, so it is right even before the page has been shown.
bool HomeRecentActivity::showsEmptyText() const { return !emptyBox_->isHidden(); }

void HomeRecentActivity::rebuild() {
    const auto& items = tab_ == 0 ? played_ : added_;
    const std::string verb = Loc::translate(tab_ == 0 ? "Escuchado" : "Añadido");
    std::vector<std::pair<Album, QString>> next;
    next.reserve(items.size());
    for (const auto& item : items)
        next.emplace_back(item.album, QString::fromStdString(PageText::ago(item.when, verb, now_)));
    // A card shows an album's title, artist, track count and caption.
    const auto key = [](const std::pair<Album, QString>& item) {
        const Album& a = item.first;
        return QString::fromStdString(a.id() + '\x1f' + a.title() + '\x1f' + a.artist() + '\x1f' +
                                      std::to_string(a.tracks().size())) +
               QChar(0x1f) + item.second;
    };
    // The sizes are compared first because this form of std::equal reads as many entries from
    // shown_ as next has.
    const bool same = next.size() == shown_.size() &&
                      std::equal(next.begin(), next.end(), shown_.begin(),
                                 [&](const auto& a, const auto& b) { return key(a) == key(b); });
    // Set before the early return: with both lists empty, switching tabs changes nothing in the
    // row, yet the message differs.
    empty_->setText(PageLook::loc(tab_ == 0 ? "Todavía no has escuchado nada." : "No hay discos añadidos."));
    emptyBox_->setHidden(!next.empty());
    row_->setHidden(next.empty());
    // Without the widget test the first call, where two empty lists are equal, would leave the row
    // without content.
    if (same && row_->widget()) return;
    // Cards of albums still shown move to their new place; only new ones are made.
    std::unordered_multimap<QString, QWidget*> old;
    // Must run before shown_ is replaced, while its entries still match cards_ by index. A
    // multimap keeps a card for each of two equal entries.
    for (size_t i = 0; i < shown_.size(); ++i) old.emplace(key(shown_[i]), cards_[i]);
    shown_ = std::move(next);
    cards_.clear();
    for (const auto& item : shown_) {
        QWidget* card = nullptr;
        if (const auto it = old.find(key(item)); it != old.end()) {
            card = it->second;
            // Each card can be taken once only; what is left in old afterwards is no longer shown
            // and is deleted below.
            old.erase(it);
            // Takes the card out of the row's old content, so that it does not go with that
            // content when fillRow replaces it.
            card->setParent(nullptr);
        } else {
            card = new HomeAlbumCard(context_, item.first, item.second, 220);
            ++cardsMade_;
        }
        cards_.push_back(card);
    }
    // If A, B, C were shown and D, A, B come next with unchanged captions, A and B are moved, D is
    // made and C is deleted here, so cardsMade_ grows by one.
    for (auto& [k, card] : old) delete card;
    HomeParts::fillRow(*row_, cards_, kCardGap);
    ++rowBuilds_;
}

}  // namespace quavel
