/*
 * Paints a playlist row from the outside in: the platform's background, the number or speaker at
 * the left, then duration and badge from the right edge, and last the title and caption in the
 * width that remains. `left` and `right` in paint() carry the free span from one step to the next,
 * so the order of the steps matters. Row data comes straight from PlaylistPageModel.
 */
#include "UI/Playlists/PlaylistRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include <filesystem>

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Playlists/PlaylistPageModel.h"

namespace quavel {
namespace {

constexpr int kNumberWidth = 30;
constexpr int kGap = 14;
constexpr int kDurationWidth = 52;

// Draws one line of text, cut with "…" where it is wider than the box. The font and pen stay set
// on the painter; paint() undoes them with its restore().
void line(QPainter& p, const QRect& box, const QFont& font, const QColor& color, const QString& text,
          Qt::TextElideMode elide = Qt::ElideRight, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, flags, QFontMetrics(font).elidedText(text, elide, box.width()));
}

}  // namespace

// Only the last extension goes: "/m/a.b.flac" gives "a.b".
QString PlaylistRowDelegate::fileTitle(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).stem().string());
}

// The same for every row, which the list's uniform item sizes depend on.
QSize PlaylistRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(200, kRowHeight);
}

void PlaylistRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const PlaylistPageModel*>(index.model());
    // The cast fails for any other model, a proxy included, and the row is then left unpainted.
    if (!model) return;
    QPainter& p = *painter;
    p.save();
    // The platform's row background (selection, hover, drop target) without text.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // initStyleOption() fills in the text from the model, so it has to be cleared afterwards or
    // the style would draw the title under ours.
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, &p, widget);

    const int row = index.row();
    const Track* track = model->track(row);
    const bool current = model->isCurrent(row);
    const QRect r = option.rect.adjusted(8, 3, -12, -3);

    QRect number(r.left(), r.top(), kNumberWidth, r.height());
    if (current) {
        const QPixmap speaker = Symbols::pixmap("speaker.wave.2.fill", 14, Theme::accent(), p.device()->devicePixelRatioF());
        p.drawPixmap(number.right() - 14, number.center().y() - 7, 14, 14, speaker);
    } else {
        line(p, number, Fonts::mono(12), Theme::muted(), QString::number(row + 1), Qt::ElideNone,
             Qt::AlignRight | Qt::AlignVCenter);
    }

    // QRect::right() is the last pixel inside, hence the + 1. With r.left() at 8 the number covers
    // 8 to 37 and the text starts at 52.
    int left = number.right() + 1 + kGap;
    int right = r.right();
    const QFont titleFont = Fonts::text(13);
    const QFont caption = Fonts::text(11);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int captionHeight = QFontMetrics(caption).height();
    // Centres title, 2 pixels of space and caption as one block.
    const int top = r.center().y() - (titleHeight + 2 + captionHeight) / 2;

    if (!track) {
        const int width = right - left;
        line(p, QRect(left, top, width, titleHeight), titleFont, Theme::muted(), fileTitle(model->path(row)));
        // Elided in the middle, so both the start of the path and the file name tend to stay
        // readable.
        line(p, QRect(left, top + titleHeight + 2, width, captionHeight), caption, Theme::warn(),
             QString::fromStdString(Loc::translate("No disponible: %@", {model->path(row)})), Qt::ElideMiddle);
        p.restore();
        return;
    }

    line(p, QRect(right - kDurationWidth + 1, r.top(), kDurationWidth, r.height()), Fonts::mono(12), Theme::muted(),
         QString::fromStdString(FormatText::duration(track->duration)), Qt::ElideNone,
         Qt::AlignRight | Qt::AlignVCenter);
    // From a right edge of 387, the duration takes 336 to 387 and the badge then ends at 321.
    right -= kDurationWidth + kGap;
    const QString format = QString::fromStdString(track->formatLabel());
    const QSize badge = FormatBadge::sizeFor(format);
    FormatBadge::paint(p, QRectF(right - badge.width() + 1, r.center().y() - badge.height() / 2.0 + 0.5, badge.width(),
                                 badge.height()),
                       format, Theme::formatColor(*track));
    right -= badge.width() + kGap;

    // In a very narrow row the fixed parts can use up all the space; the width then stops at 0.
    const int width = std::max(0, right - left);
    line(p, QRect(left, top, width, titleHeight), titleFont, current ? Theme::accent() : Theme::text(),
         QString::fromStdString(track->displayTitle()));
    line(p, QRect(left, top + titleHeight + 2, width, captionHeight), caption, Theme::muted(),
         QString::fromStdString(track->displayArtist() + " · " + track->displayAlbum()));
    p.restore();
}

}  // namespace quavel
