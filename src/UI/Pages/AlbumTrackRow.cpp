/*
 * Draws one track of the album page and reports what the user does as signals; it neither plays
 * nor stores anything. The owner pushes the playing, favourite and focus marks in through setters
 * that repaint only on a change. places() lays the row out afresh from its width, texts and
 * current mark, and both the painting and the tooltips work from it, so a tooltip appears just
 * where a title was drawn cut. The heart has a strip of its own at the right edge, outside that
 * layout.
 */
#include "UI/Pages/AlbumTrackRow.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "Records/FormatText.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

AlbumTrackRow::AlbumTrackRow(Track track, bool showArtist, QWidget* parent)
    : QWidget(parent), track_(std::move(track)), showArtist_(showArtist) {
    setMouseTracking(true);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(track_.displayTitle()));
}

void AlbumTrackRow::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    update();
}

void AlbumTrackRow::setFavorite(bool favorite) {
    if (favorite_ == favorite) return;
    favorite_ = favorite;
    // The heart is all that changes, so the rest of the row isn't painted again.
    update(heartRect());
}

void AlbumTrackRow::setFocusShown(bool shown) {
    if (focusShown_ == shown) return;
    focusShown_ = shown;
    update();
}

// The strip takes the row's full height, so the place to click is larger than the 16 pixel symbol
// drawn in it.
QRect AlbumTrackRow::heartRect() const { return {width() - kHeartWidth, 0, kHeartWidth, height()}; }

QString AlbumTrackRow::heartTip() const {
    return PageLook::loc(favorite_ ? "Quitar de favoritas" : "Marcar como favorita");
}

QSize AlbumTrackRow::sizeHint() const { return {480, kHeight}; }

QString AlbumTrackRow::numberText() const {
    // A number of 0 or less counts as missing and shows a dot.
    return track_.trackNo > 0 ? QString::number(track_.trackNo) : QStringLiteral("·");
}

// Empty for a track without a gain, which makes places() leave its column out.
QString AlbumTrackRow::gainText() const {
    return track_.rgTrack ? QString::fromStdString(AlbumPageText::rowGainText(*track_.rgTrack)) : QString();
}

// The quavel:: prefix is needed: inside the class the plain name finds this method and not the
// free function.
QColor AlbumTrackRow::formatColor() const {
    // The page keeps its dark colours in either appearance.
    return Theme::dyn(quavel::formatColor(track_), true);
}

namespace {

// The playing row's heavier face is wider, so measuring and drawing must both pass the same
// current_ or the title is cut in the wrong place.
QFont titleFont(bool current) { return Fonts::text(14, current ? QFont::DemiBold : QFont::Normal); }
QFont artistFont() { return Fonts::text(12.5); }
QFont durationFont() { return Fonts::mono(12); }
QFont gainFont() { return Fonts::mono(10.5); }

}  // namespace

// Rectangles left unset stay empty, and paintEvent() takes an empty one as a part to skip.
AlbumTrackRow::Places AlbumTrackRow::places() const {
    Places at;
    const QRect body(0, 0, width() - kHeartWidth, height());
    int x = 10;
    at.number = QRect(x, 0, kNumberWidth, height());
    x += kNumberWidth + 6;

    // Right side, from the edge inwards: duration, format badge, gain. The
    // title keeps at least kTitleRoom; the gain gives way first, then the badge.
    constexpr int kTitleRoom = 120;
    int right = body.right() - 10;
    const int dw = QFontMetrics(durationFont()).horizontalAdvance(durationText());
    at.duration = QRect(right - dw, 0, dw, height());
    right -= dw + 14;
    const QSize badge = FormatBadge::sizeFor(QString::fromStdString(track_.formatLabel()));
    // With x at 50 the limit is 170. From a right edge of 260 a badge of 50 fits, since 210 is
    // past it, and moves the edge to 196; a gain of 40 would then start at 156 and is dropped. The
    // gain is tried only when the badge fitted.
    if (right - badge.width() > x + kTitleRoom) {
        at.badge = QRectF(right - badge.width(), (height() - badge.height()) / 2.0, badge.width(), badge.height());
        right -= badge.width() + 14;
        const QString gain = gainText();
        const int gw = QFontMetrics(gainFont()).horizontalAdvance(gain);
        if (!gain.isEmpty() && right - gw > x + kTitleRoom) {
            at.gain = QRect(right - gw, 0, gw, height());
            right -= gw + 14;
        }
    }

    // Title and artist share what is left.
    const int room = std::max(0, right - x);
    const QString artist = showArtist_ ? QString::fromStdString(track_.displayArtist()) : QString();
    // The artist gets at most a third of the room, and the title what remains after a gap of 10.
    // In a room of 300, an artist 150 wide is cut to 100 and the title may take 190.
    const int artistWidth = artist.isEmpty() ? 0 : std::min(QFontMetrics(artistFont()).horizontalAdvance(artist), room / 3);
    const int titleRoom = std::max(0, room - (artistWidth ? artistWidth + 10 : 0));
    const QFontMetrics tm(titleFont(current_));
    const QString title = QString::fromStdString(track_.displayTitle());
    at.shownTitle = tm.elidedText(title, Qt::ElideRight, titleRoom);
    at.title = QRect(x, 0, titleRoom, height());
    // Eliding returns the text unchanged when it fits, so a difference means it was shortened.
    at.titleCut = at.shownTitle != title;
    if (artistWidth)
        at.artist = QRect(x + tm.horizontalAdvance(at.shownTitle) + 10, 0, artistWidth, height());
    return at;
}

QString AlbumTrackRow::durationText() const { return QString::fromStdString(FormatText::duration(track_.duration)); }

bool AlbumTrackRow::titleCut() const { return places().titleCut; }

void AlbumTrackRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Places at = places();
    // Drawn first, to lie under the text, and ending before the heart's strip.
    if (hover_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 12));
        p.drawRoundedRect(QRectF(0, 0, width() - kHeartWidth, height()), 8, 8);
    }
    const QColor accent = HomeStyle::amber();
    // The playing track shows a speaker in place of its number, and its title takes the same
    // accent colour.
    if (current_) {
        const int side = 14;
        p.drawPixmap(at.number.x(), (height() - side) / 2,
                     Symbols::pixmap("speaker.wave.2", side, accent, devicePixelRatioF()));
    } else {
        p.setFont(Fonts::mono(11.5));
        p.setPen(HomeStyle::muted());
        p.drawText(at.number, Qt::AlignLeft | Qt::AlignVCenter, numberText());
    }
    p.setFont(durationFont());
    p.setPen(HomeStyle::muted());
    p.drawText(at.duration, Qt::AlignVCenter | Qt::AlignRight, durationText());
    if (!at.badge.isEmpty())
        FormatBadge::paint(p, at.badge, QString::fromStdString(track_.formatLabel()), formatColor());
    if (!at.gain.isEmpty()) {
        p.setFont(gainFont());
        p.setPen(HomeStyle::muted());
        p.drawText(at.gain, Qt::AlignVCenter | Qt::AlignRight, gainText());
    }
    p.setFont(titleFont(current_));
    p.setPen(current_ ? accent : HomeStyle::fg());
    p.drawText(at.title, Qt::AlignVCenter | Qt::AlignLeft, at.shownTitle);
    if (!at.artist.isEmpty()) {
        p.setFont(artistFont());
        p.setPen(HomeStyle::muted());
        // places() may have given the artist less than its full width, so the text is cut again to
        // fit the rectangle.
        p.drawText(at.artist, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(artistFont()).elidedText(QString::fromStdString(track_.displayArtist()),
                                                         Qt::ElideRight, at.artist.width()));
    }

    // The heart.
    const QRect heart = heartRect();
    const int side = 16;
    QColor heartColor = HomeStyle::magenta();
    if (!favorite_) {
        heartColor = HomeStyle::muted();
        heartColor.setAlphaF(0.5);
    }
    p.drawPixmap(heart.x() + (heart.width() - side) / 2, (height() - side) / 2,
                 Symbols::pixmap(favorite_ ? "heart.fill" : "heart", side, heartColor, devicePixelRatioF()));
    // Painted last so that nothing in the row covers the ring.
    if (focusShown_) FocusRing::paint(&p, rect(), FocusRing::colour(window()->palette()), 8);
}

void AlbumTrackRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void AlbumTrackRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void AlbumTrackRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releases elsewhere on the row do nothing here; starting a track takes a double click.
    if (event->button() == Qt::LeftButton && heartRect().contains(event->position().toPoint())) emit heartClicked();
}

void AlbumTrackRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The heart takes single clicks only.
    if (heartRect().contains(event->position().toPoint())) return;
    emit playRequested();
}

// Handled here, the event doesn't travel up to the list's own handler; the list opens the menu
// from the signal, since it knows the track's index and the targets.
void AlbumTrackRow::contextMenuEvent(QContextMenuEvent* event) { emit menuRequested(event->globalPos()); }

bool AlbumTrackRow::event(QEvent* event) {
    // The text depends on the place within the row, so the tip is chosen here and not set once
    // with setToolTip(). Each tip is given its own area and goes away when the pointer leaves it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (heartRect().contains(help->pos())) QToolTip::showText(help->globalPos(), heartTip(), this, heartRect());
        else if (const Places at = places(); at.titleCut && at.title.contains(help->pos()))
            QToolTip::showText(help->globalPos(), QString::fromStdString(track_.displayTitle()), this, at.title);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace quavel
