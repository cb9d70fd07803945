/*
 * Lays out the album's technical facts as a grid of small cards, with a line below for where the
 * files are. The constructor does all the work: AlbumPageText decides which tiles and what
 * location there are, and this code only turns them into widgets. Alongside the widgets it keeps
 * the plain texts, which tileTexts() returns. Nothing is updated afterwards, so a changed album
 * needs a new strip.
 */
#include "UI/Pages/AlbumTechStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Platform/PathText.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GradientSymbol.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/ElidedPath.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

namespace {

QWidget* tile(const AlbumPageText::Tile& t, QWidget* parent) {
    auto* card = new WebCard(18, parent);
    // A widget can have just one layout, and Qt refuses a second while the first is installed, so
    // the card's own is deleted before the row takes its place.
    delete card->layout();
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    // Drawn for the screen's pixel ratio so that the symbol stays sharp on high-density displays.
    icon->setPixmap(gradientSymbol(t.symbol, 20, card->devicePixelRatioF()));
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QFont caption = Fonts::mono(10, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    texts->addWidget(HomeParts::label(QString::fromStdString(t.title).toUpper(), caption, HomeStyle::muted(), card));
    auto* value = HomeParts::label(QString::fromStdString(t.value), Fonts::text(16, QFont::DemiBold), HomeStyle::fg(), card);
    value->setObjectName(QStringLiteral("tileValue"));
    value->setMinimumWidth(0);
    // With the width hint ignored and no minimum, a long value such as a list of formats cannot
    // force its card wider. The tooltip still carries the full value.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setToolTip(HomeParts::plainTip(QString::fromStdString(t.value)));
    texts->addWidget(value);
    row->addLayout(texts, 1);
    return card;
}

}  // namespace

AlbumTechStrip::AlbumTechStrip(const Album& album, const std::optional<std::string>& remoteName, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("techStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new SectionTitle(PageLook::loc("Archivos"), PageLook::loc("Datos técnicos"), this));
    auto* gridHost = new QWidget(this);
    auto* grid = new AdaptiveGridLayout(190, std::numeric_limits<int>::max(), 16, 16, gridHost);
    for (const auto& t : AlbumPageText::tiles(album)) {
        // Kept as "title=value" in tile order, before the caption is put in capitals, so these
        // texts differ in case from what is drawn.
        tiles_ << QString::fromStdString(t.title + "=" + t.value);
        grid->addWidget(tile(t, gridHost));
    }
    column->addWidget(gridHost);
    // An album without tracks or a remote name has no location, and the line is then left out
    // altogether.
    if (const auto where = AlbumPageText::location(album, remoteName)) {
        // Only a folder is a file system path that needs converting to text; a remote library's
        // label is already readable.
        location_ = QString::fromStdString(where->symbol == "folder" ? PathText::toText(where->text) : where->text);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setPixmap(Symbols::pixmap(where->symbol, 14, HomeStyle::copper(), devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* path = new ElidedPath(location_, this);
        path->setObjectName(QStringLiteral("location"));
        // The stretch gives the path all the width the icon leaves.
        line->addWidget(path, 1, Qt::AlignVCenter);
        column->addLayout(line);
    }
}

QStringList AlbumTechStrip::tileTexts() const { return tiles_; }

}  // namespace quavel
