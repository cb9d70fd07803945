/*
 * Lays out the now-playing screen as one column: the cover beside a block of texts and controls,
 * the deck in the height left over, the motto at the foot. refresh() rereads the current track,
 * rewrites the title, texts, heart and menu, then calls followStatus(), which works out the
 * quality tag. A status tick enters at followStatus() directly and stops there unless the source
 * or index differs from tagFor_. The two can call each other; shownPath_, shownTrack_ and tagFor_
 * end that exchange. Resizes take a separate path through eventFilter(), which places the deck and
 * the tag.
 */
#include "UI/PlayerWindows/FullPlayerCentre.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldTag.h"
#include "UI/Kit/PlayerText.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/PlayerViews/ConditionLine.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "UI/PlayerWindows/PlayerWindowText.h"
#include "UI/PlayerWindows/SymbolButton.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

// The cover's side, also the height of the text block beside it and the size the shadow is made
// for, so the three stay in step.
constexpr int kCover = 220;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The motto between two gold hairlines fading towards the text.
class Motto : public QWidget {
public:
    explicit Motto(QWidget* parent) : QWidget(parent) { setFixedHeight(QFontMetrics(font()).height() + 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = Fonts::text(13, QFont::Medium);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
        const QString text = QStringLiteral("MUSIC SOUNDS BETTER ON TAPE");
        const QFontMetrics fm(f);
        const int tw = fm.horizontalAdvance(text);
        const int pad = 80, gap = 28;
        // Width left for one hairline: at 1000 wide with a 400 wide text, (1000 - 160 - 400 - 56)
        // / 2 = 192. In a narrow window it is held at 0, so the lines vanish instead of getting a
        // negative width.
        const int side = std::max((width() - 2 * pad - tw - 2 * gap) / 2, 0);
        const int y = height() / 2;
        QColor gold = Gold::base();
        gold.setAlphaF(0.6);
        QLinearGradient left(pad, 0, pad + side, 0);
        left.setColorAt(0, Qt::transparent);
        left.setColorAt(1, gold);
        p.fillRect(QRect(pad, y, side, 1), left);
        QLinearGradient right(width() - pad - side, 0, width() - pad, 0);
        right.setColorAt(0, gold);
        right.setColorAt(1, Qt::transparent);
        p.fillRect(QRect(width() - pad - side, y, side, 1), right);
        p.setFont(f);
        p.setPen(Graphite::sub());
        p.drawText(QRect(pad + side + gap, 0, tw + 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

}  // namespace

FullPlayerCentre::FullPlayerCentre(Player& player, Parts parts, QWidget* parent)
    : QWidget(parent), player_(player), parts_(std::move(parts)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 42, 28, 20);
    column->setSpacing(22);

    auto* head = new QHBoxLayout;
    head->setSpacing(28);
    coverFrame_ = new QWidget(this);
    coverFrame_->setFixedSize(kCover, kCover);
    cover_ = new ArtworkView(std::nullopt, 800, 4, coverFrame_, parts_.covers);
    cover_->setGeometry(0, 0, kCover, kCover);
    cover_->setAlwaysDark(true);
    head->addWidget(coverFrame_, 0, Qt::AlignTop);

    auto* info = new QWidget(this);
    info_ = info;
    // Fixed to the cover's height: the stretch above the seek bar then pushes the bar down to the
    // cover's foot, whatever lines are shown above it.
    info->setFixedHeight(kCover);
    info->installEventFilter(this);
    auto* lines = new QVBoxLayout(info);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    // placeTag() counts this row's items by index: title 0, space 1, tag 2, then space, heart,
    // space and menu. An item added before the tag breaks the insertions and the takeAt(1) there.
    auto* titleRow = new QHBoxLayout;
    titleRow_ = titleRow;
    titleRow->setSpacing(6);
    // Two lines at most, wrapped for the width the label really gets, the font
    // stepped down to three quarters before a title is cut.
    titleLabel_ = new FittedTitle(2, info);
    titleLabel_->setFont(Fonts::text(32, QFont::DemiBold));
    titleLabel_->setMinScale(0.75);
    WindowLook::tint(titleLabel_, Graphite::text());
    titleRow->addWidget(titleLabel_, 1, Qt::AlignTop);
    titleRow->addSpacing(16);
    tag_ = new GoldTag({}, 12, info);
    titleRow->addWidget(tag_, 0, Qt::AlignTop);
    titleRow->addSpacing(18);
    heart_ = new SymbolButton("heart", 24, Graphite::text(), 30, info);
    // Reads the track at the time of the click and does nothing without one. The symbol isn't
    // touched here; refresh(), run by PlayStats::changed, sets it from isFavorite().
    connect(heart_, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<Track> track = player_.currentTrack()) player_.stats().toggleFavorite(track->path);
    });
    titleRow->addWidget(heart_, 0, Qt::AlignTop);
    titleRow->addSpacing(14);
    more_ = new PlayerMoreMenu(parts_.more, info);
    titleRow->addWidget(more_, 0, Qt::AlignTop);
    lines->addLayout(titleRow);

    details_ = new QWidget(info);
    detailsRow_ = new QHBoxLayout(details_);
    detailsRow_->setContentsMargins(0, 0, 0, 0);
    detailsRow_->setSpacing(16);
    auto* more = new QVBoxLayout;
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(8);
    detailsRow_->addLayout(more, 1);
    artist_ = new ElidedLabel(Qt::ElideRight, 1.0, details_);
    artist_->setBaseFont(Fonts::text(22));
    WindowLook::tint(artist_, Graphite::sub());
    album_ = new ElidedLabel(Qt::ElideRight, 1.0, details_);
    album_->setBaseFont(Fonts::text(19));
    QColor albumColor = Graphite::sub();
    albumColor.setAlphaF(0.9);
    WindowLook::tint(album_, albumColor);
    meta_ = new ElidedLabel(Qt::ElideRight, 1.0, details_);
    meta_->setBaseFont(Fonts::text(16));
    WindowLook::tint(meta_, Graphite::dim());
    more->addWidget(artist_);
    more->addWidget(album_);
    more->addWidget(meta_);
    lines->addWidget(details_);
    // What the player tells the listener (an output waited for, an error).
    condition_ = new ConditionLine(player_, 15, info);
    lines->addWidget(condition_);
    lines->addStretch(1);
    lines->addSpacing(8);
    seek_ = new GoldSeekBar(player_, false, false, info);
    // The bar and its parts fill their own background: a time that changes width repaints nothing behind.
    WindowLook::fillOwnBackground(seek_, Graphite::bg());
    for (QWidget* part : seek_->findChildren<QWidget*>()) WindowLook::fillOwnBackground(part, Graphite::bg());
    lines->addWidget(seek_);
    head->addWidget(info, 1);
    column->addLayout(head);

    // The deck takes the height left under the head (it keeps its proportions
    // inside), so a short window or an open drawer never lays it over the head.
    deckPlace_ = new QWidget(this);
    deckPlace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    deckPlace_->installEventFilter(this);
    // No layout holds the deck inside deckPlace_; eventFilter() sets its geometry when that widget
    // is resized.
    deck_ = new CassetteDeck(&player_, parts_.frames, nullptr, deckPlace_);
    column->addWidget(deckPlace_, 1);
    column->addWidget(new Motto(this));

    connect(&player_, &Player::changed, this, &FullPlayerCentre::refresh);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &FullPlayerCentre::followStatus);
    connect(&player_.stats(), &PlayStats::changed, this, &FullPlayerCentre::refresh);
    if (parts_.library) connect(parts_.library, &Library::albumsChanged, this, &FullPlayerCentre::refresh);
    refresh();
}

bool FullPlayerCentre::tagBesideTitle() const { return titleRow_->indexOf(tag_) >= 0; }

void FullPlayerCentre::placeTag() {
    // The title row's controls besides the tag: the heart and the menu with their spaces.
    const int controls = 6 + 18 + heart_->sizeHint().width() + 6 + 14 + more_->sizeHint().width();
    // Each gap is the row's spacing of 6 plus the space added at that place, so these sums must
    // follow the numbers in the constructor.
    const int tag = 6 + 16 + tag_->sizeHint().width();
    // With heart and menu 30 wide and a tag of 110, the controls take 104 and the tag 132, so the
    // title keeps its 300 from a width of 536 up; at 535 the tag goes down to the details row.
    const bool beside = info_->width() - controls - tag >= kTitleRoom;
    // Also guards the moves below: run a second time, takeAt(1) would remove the space before the
    // heart.
    if (beside == tagBesideTitle()) return;
    if (beside) {
        detailsRow_->removeWidget(tag_);
        // The tag goes in first and the space then at the same index, which shifts the tag to 2:
        // title, space, tag, as the constructor made it.
        titleRow_->insertWidget(1, tag_, 0, Qt::AlignTop);
        titleRow_->insertSpacing(1, 16);
    } else {
        // With the tag out, its space is still at index 1. takeAt() gives up ownership of the
        // item, so it has to be deleted here.
        titleRow_->removeWidget(tag_);
        delete titleRow_->takeAt(1);  // the space before the tag
        detailsRow_->addWidget(tag_, 0, Qt::AlignTop);
    }
}

void FullPlayerCentre::refresh() {
    ++refreshes_;
    const std::optional<Track> track = player_.currentTrack();
    // What is shown is recorded before followStatus() runs at the end. It compares these with the
    // current track and would call refresh() again, without end, if they were still the old ones.
    shownTrack_ = track.has_value();
    shownPath_ = track ? std::optional(track->path) : std::nullopt;
    cover_->setTrack(track);
    title_ = track ? q(track->displayTitle()) : q(Loc::translate("Nada en reproducción"));
    titleLabel_->setFullText(title_);
    details_->setVisible(track.has_value());
    const bool favorite = track && player_.stats().isFavorite(track->path);
    heart_->setEnabled(track.has_value());
    heart_->setSymbol(favorite ? "heart.fill" : "heart");
    heart_->setColor(favorite ? Gold::text() : Graphite::text());
    heart_->setToolTip(q(Loc::translate(favorite ? "Quitar de favoritas" : "Añadir a favoritas")));
    more_->setFile(track ? std::optional(track->path) : std::nullopt);
    // Without a track the three labels keep their last texts, hidden with details_; artistText()
    // and its siblings check that and give an empty string.
    if (track) {
        std::optional<Album> album;
        if (parts_.library) album = parts_.library->album(*track);
        artist_->setFullText(q(track->displayArtist()));
        album_->setFullText(q(track->displayAlbum()));
        meta_->setFullText(q(PlayerWindowText::meta(*track, album)));
    }
    // Empty, it equals no heard value, so followStatus() works the tag out again even when source
    // and index are the same.
    tagFor_.reset();
    followStatus();
}

void FullPlayerCentre::followStatus() {
    // The tag and the track follow the source and the index heard, not the position.
    const CoreStatus& status = player_.live().status();
    PlayerWindowText::Heard heard{status.source, status.index};
    // A tick that moved just the position ends here, before any text is built.
    if (heard == tagFor_) return;
    tagFor_ = std::move(heard);
    ++tagWorks_;
    const std::optional<Track> track = player_.currentTrack();
    const std::optional<std::string> path = track ? std::optional(track->path) : std::nullopt;
    // If the status shows another track before refresh() has recorded it, refresh() takes over,
    // stores the new path and calls back here, where the paths now match and the tag is set;
    // tagWorks_ counts such a change twice.
    if (path != shownPath_ || track.has_value() != shownTrack_) return refresh();
    const std::optional<SourceFormat>& source = player_.live().status().source;
    const QStringList lines = track ? QStringList{q(PlayerWindowText::qualityWord(source, track)),
                                                  q(PlayerText::shortText(source, track))}
                                    : QStringList{};
    if (tag_->lines() != lines) tag_->setLines(lines);
    // Hidden on its own account, as hiding details_ covers the tag only while it lies in that row.
    tag_->setVisible(track.has_value());
}

// Watches the two widgets whose size decides a placement made by hand. The event is passed on
// unconsumed, so their own layouts still see it.
bool FullPlayerCentre::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == deckPlace_) deck_->setGeometry(deckPlace_->rect().adjusted(10, 0, -10, 0));
        if (watched == info_) placeTag();
    }
    return QWidget::eventFilter(watched, event);
}

void FullPlayerCentre::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Graphite::bg());
    // The shadow spreads past the cover, so this widget paints it beneath its children. With an
    // image 268 wide the margin is 24: a cover at (28, 42) gets its shadow at (4, 24), 6 lower
    // than centred.
    const QImage& shadow = AlbumTilePainter::shadow(kCover, 4, 12, 0.6);
    const int margin = (shadow.width() - kCover) / 2;
    p.drawImage(coverFrame_->geometry().topLeft() - QPoint(margin, margin) + QPoint(0, 6), shadow);
}

QString FullPlayerCentre::artistText() const { return detailsShown() ? artist_->fullText() : QString(); }
QString FullPlayerCentre::albumText() const { return detailsShown() ? album_->fullText() : QString(); }
QString FullPlayerCentre::metaText() const { return detailsShown() ? meta_->fullText() : QString(); }
QString FullPlayerCentre::conditionText() const { return condition_->isVisibleTo(this) ? condition_->fullText() : QString(); }
// isVisibleTo(this) asks about hiding between the block and this screen, so the answer holds while
// the window itself isn't shown.
bool FullPlayerCentre::detailsShown() const { return details_->isVisibleTo(this); }
QStringList FullPlayerCentre::qualityTag() const { return tag_->isVisibleTo(this) ? tag_->lines() : QStringList{}; }
QAbstractButton* FullPlayerCentre::favoriteButton() const { return heart_; }
bool FullPlayerCentre::showsFavorite() const { return heart_->symbol() == "heart.fill"; }

std::vector<QWidget*> FullPlayerCentre::liveWidgets() const {
    std::vector<QWidget*> live{seek_};
    for (QWidget* part : seek_->findChildren<QWidget*>()) live.push_back(part);
    return live;
}

}  // namespace quavel
