/*
 * Finds the editions of an album and shows them as a strip of chips that open one another's pages.
 * editionsOf narrows the albums to those of the same artist and leaves the title matching to
 * AlbumEditions; make turns such a list into a row, or into null when there is nothing to choose
 * between. The chips and their texts are fixed at construction, so a changed library needs a new
 * row.
 */
#include "UI/Pages/AlbumEditionsRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Library/AlbumEditions.h"
#include "Library/FoldCache.h"
#include "Library/Library.h"
#include "Records/AppNav.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLink.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/SideRow.h"

namespace quavel {

namespace {

class EditionChip : public PageLink {
    // The ring's corners: half the chip's height, a capsule's.
    static constexpr double kCapsule = 100;

public:
    // The page's own edition gets white, heavier text and a plain arrow cursor, because clicking
    // it leads nowhere.
    EditionChip(const Album& edition, bool own, std::function<void()> open, QWidget* parent)
        : PageLink(std::move(open), parent, kCapsule), own_(own) {
        setObjectName(QStringLiteral("editionChip"));
        setToolTip(PageLook::loc(own ? "Esta edición" : "Abrir esta edición"));
        setAccessibleName(QString::fromStdString(Library::editionLabel(edition)));
        if (own) setCursor(Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        const QColor ink = own ? QColor(Qt::white) : HomeStyle::fg();
        row->addWidget(HomeParts::label(QString::fromStdString(Library::editionLabel(edition)),
                                        Fonts::text(12, own ? QFont::DemiBold : QFont::Normal), ink, this),
                       0, Qt::AlignVCenter);
        const auto best = edition.best();
        // The alpha is cut to a whole number: 0.85 × 255 = 216.75 becomes 216.
        QColor dim = own ? QColor(255, 255, 255, int(0.85 * 255)) : HomeStyle::muted();
        row->addWidget(HomeParts::label(best ? QString::fromStdString(best->formatLabel()) : QString(),
                                        Fonts::mono(9.5), dim, this),
                       0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the 1 px outline lies wholly inside the
        // widget. A chip 30 px high gives a box of 29 and a corner radius of 14.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        if (own_) {
            p.setPen(Qt::NoPen);
            p.setBrush(HomeStyle::grad(box));
        } else {
            p.setPen(QPen(HomeStyle::line(), 1));
            p.setBrush(QColor(255, 255, 255, int(0.07 * 255)));
        }
        p.drawRoundedRect(box, r, r);
    }

private:
    bool own_;
};

}  // namespace

std::vector<Album> AlbumEditionsRow::editionsOf(const Album& album, const std::vector<Album>& albums) {
    // Editions share their folded artist; the words of artist names repeat,
    // so one cache folds them cheaply before the titles are compared.
    FoldCache folds;
    const std::string artist = folds.fold(album.artist());
    std::vector<Album> sameArtist;
    // Albums of one artist lie together: a name as the one before is not folded again.
    const std::string* previous = nullptr;
    bool same = false;
    for (const Album& a : albums) {
        // For artists in the order A, A, B only the first A and the B are folded, and the second A
        // reuses the last answer. A list in mixed order gives the same result with more folding.
        if (!previous || a.artist() != *previous) same = folds.fold(a.artist()) == artist;
        previous = &a.artist();
        if (same) sameArtist.push_back(a);
    }
    return AlbumEditions::editions(album, sameArtist);
}

AlbumEditionsRow* AlbumEditionsRow::make(const Album& album, const std::vector<Album>& editions, AppNav& nav,
                                   QWidget* parent) {
    // Callers must be ready for null, as an album with a single edition gets no row.
    if (editions.size() < 2) return nullptr;
    return new AlbumEditionsRow(album, editions, nav, parent);
}

AlbumEditionsRow::AlbumEditionsRow(const Album& album, const std::vector<Album>& editions, AppNav& nav, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("editionsRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QFont caption = Fonts::mono(10, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    row->addWidget(HomeParts::label(PageLook::loc("EDICIONES"), caption, HomeStyle::muted(), this), 0, Qt::AlignVCenter);
    SideRow* strip = HomeParts::row(this);
    std::vector<QWidget*> chips;
    for (const Album& e : editions) {
        const bool own = e.id() == album.id();
        // The edition is copied into the callback but nav is held by reference, so it must outlive
        // the row.
        auto open = [&nav, e, own] {
            if (!own) nav.setOpenAlbum(e);
        };
        // Made without a parent; fillRow puts the chips into the strip, and chips() relies on them
        // being below this row.
        chips.push_back(new EditionChip(e, own, open, nullptr));
        const auto best = e.best();
        // An edition without a best format keeps the separator and ends right after it.
        texts_ << QString::fromStdString((own ? "*" : "") + Library::editionLabel(e) + " · " +
                                         (best ? best->formatLabel() : std::string()));
    }
    HomeParts::fillRow(*strip, chips, 6);
    row->addWidget(strip, 1, Qt::AlignVCenter);
}

QStringList AlbumEditionsRow::chipTexts() const { return texts_; }

QList<QWidget*> AlbumEditionsRow::chips() const { return findChildren<QWidget*>(QStringLiteral("editionChip")); }

}  // namespace quavel
