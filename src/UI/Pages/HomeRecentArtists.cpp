/*
 * Shows a titled row of artist portraits, or a line of muted text when there are no artists.
 * Content enters through setNames, which matches the new list against the entries on show, reuses
 * the widgets of names that stay, deletes the rest and hands the ordered list to
 * HomeParts::fillRow. A click on an entry leaves through the page context's navigate function as
 * an ArtistRef, while the header's button puts its request to AppNav.
 */
#include "UI/Pages/HomeRecentArtists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Records/AppNav.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Pages/ArtistPhoto.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/SideRow.h"

namespace quavel {
namespace {

constexpr int kPhoto = 190;

// The gradient ring over a portrait.
class Ring : public QWidget {
public:
    // The ring covers the whole portrait, so it lets the mouse through to the widgets beneath it.
    explicit Ring(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.7);
        // A pen 2 wide is centred on its outline, so the inset of 1 keeps the outer half of the
        // stroke inside the widget: 188 across plus 1 on each side fills the 190.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QBrush(HomeStyle::grad(ring)), 2));
        p.drawEllipse(ring);
    }
};

// One artist: the portrait in a gradient ring and the name under it.
class ArtistEntry : public QWidget {
public:
    ArtistEntry(const PageContext& context, const std::string& name, std::optional<Track> cover,
                ArtistPortraits* portraits, QWidget* parent)
        : QWidget(parent), navigate_(context.navigate), name_(name) {
        setObjectName(QStringLiteral("RecentArtist"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        photo_ = new ArtistPhoto(context, name, std::move(cover), kPhoto, portraits, this);
        column->addWidget(photo_, 0, Qt::AlignHCenter);
        (new Ring(photo_))->setGeometry(0, 0, kPhoto, kPhoto);
        auto* label = HomeParts::label(QString(), Fonts::text(15, QFont::DemiBold), HomeStyle::fg(), this);
        label->setFixedWidth(200);
        label->setAlignment(Qt::AlignHCenter);
        // The cut is made on the label's text alone; name_ keeps the full name, which navigation
        // needs.
        label->setText(label->fontMetrics().elidedText(QString::fromStdString(name), Qt::ElideRight, 200));
        column->addWidget(label);
        setFixedWidth(200);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press dragged off the entry before the release does nothing, nor does a click when the
        // context came without a navigate function.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && navigate_)
            navigate_(ArtistRef{name_});
    }

private:
    std::function<void(NavValue)> navigate_;
    std::string name_;
    ArtistPhoto* photo_;
};

}  // namespace

HomeRecentArtists::HomeRecentArtists(const PageContext& context, AppNav& nav, ArtistPortraits* portraits, QWidget* parent)
    : QWidget(parent), context_(context), portraits_(portraits) {
    setObjectName(QStringLiteral("RecentArtistsRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->addWidget(new SectionTitle(PageLook::loc("Escuchados hace poco"), PageLook::loc("Tus artistas recientes"), this));
    header->addStretch(1);
    more_ = new PillButton(PageLook::loc("MÁS"), this);
    // The lambda holds only the address of `nav`, so the AppNav must live as long as the button
    // can be clicked.
    connect(more_, &QPushButton::clicked, this, [nav = &nav] { nav->setRequest(SidebarItem(SidebarItem::Kind::artists)); });
    header->addWidget(more_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(HomeParts::rule(this));
    empty_ = HomeParts::label(PageLook::loc("Aquí aparecerán los artistas que vayas escuchando."), Fonts::text(15),
                              HomeStyle::muted(), this);
    column->addWidget(empty_);
    row_ = HomeParts::row(this);
    column->addWidget(row_);
    // Comes last because setNames uses both empty_ and row_.
    setNames({});
}

void HomeRecentArtists::setNames(const std::vector<std::string>& names, const Covers& covers) {
    empty_->setHidden(!names.empty());
    row_->setHidden(names.empty());
    // Order counts in this comparison, so a reordered list is laid out again, while new covers for
    // the same names are ignored. The widget test lets the constructor's empty list through, which
    // would otherwise equal the still empty names_.
    if (row_->widget() && names == names_) return;
    names_ = names;
    // Entries of names still listed move to their new place; the others go.
    std::unordered_map<std::string, QWidget*> kept;
    std::vector<QWidget*> entries;
    for (const std::string& name : names_) {
        QWidget* entry = nullptr;
        // Taking an entry out of shown_ leaves there just the ones to delete. With A, B, C on show
        // and the names B, D, entry B is reused, D is created, and A and C are deleted.
        if (auto it = shown_.find(name); it != shown_.end()) {
            entry = it->second;
            shown_.erase(it);
        } else {
            // A name missing from `covers` and one listed without a track both give an entry with
            // no fallback cover.
            const auto cover = covers.find(name);
            entry = new ArtistEntry(context_, name, cover == covers.end() ? std::nullopt : cover->second, portraits_,
                                    nullptr);
        }
        kept.emplace(name, entry);
        entries.push_back(entry);
    }
    for (auto& [name, entry] : shown_) delete entry;
    shown_ = std::move(kept);
    // A Qt parent deletes its children, so reused entries leave the row's old content before the
    // row is filled again.
    for (QWidget* entry : entries) entry->setParent(nullptr);
    HomeParts::fillRow(*row_, entries, 36);
}

// Asks for the label's own hidden flag, so the answer holds even while the page itself is not on
// screen.
bool HomeRecentArtists::showsEmptyText() const { return !empty_->isHidden(); }

std::vector<QWidget*> HomeRecentArtists::entries() const {
    std::vector<QWidget*> out;
    if (!row_->widget()) return out;
    // Finds the entries by the object name that ArtistEntry sets, so the two strings must stay
    // equal.
    for (QWidget* w : row_->widget()->findChildren<QWidget*>(QStringLiteral("RecentArtist"), Qt::FindDirectChildrenOnly))
        out.push_back(w);
    return out;
}

}  // namespace quavel
