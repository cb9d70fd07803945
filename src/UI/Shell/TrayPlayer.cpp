/*
 * Builds the panel's widgets once and then only changes their contents. The constructor runs
 * build, applyPalette and refresh in that order, since each works on what the one before it made.
 * Later updates come in by signal: a player change runs refresh, a status tick runs followStatus,
 * a statistics change runs followFavorite, and a theme change recolours the panel and refreshes
 * it. shownTrack_ ties these paths together: refresh records the track on display, followStatus
 * compares it with the player's current one and falls back to a full refresh when they differ, and
 * followFavorite reads the heart's state from it.
 */
#include "UI/Shell/TrayPlayer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

namespace {

// Padding, cover side and play button side are in logical pixels. kTextWidth is what the cover
// leaves free in the now-playing row: 320 - 2 * 14 - 76 - 12 = 204. The 12 must stay equal to the
// spacing of that row in build, or the panel is no longer kWidth wide.
constexpr int kPadding = 14;
constexpr int kCover = 76;
constexpr int kTextWidth = TrayPlayer::kWidth - 2 * kPadding - kCover - 12;
constexpr int kPlaySide = 34;

// Cuts the text to the text column with the metrics of the font it is drawn in. The panel takes
// its size from its contents, so a long artist or album name left whole would widen it.
QString elided(const std::string& text, const QFont& font) {
    return QFontMetrics(font).elidedText(QString::fromStdString(text), Qt::ElideRight, kTextWidth);
}

// Changes only WindowText, the role a QLabel draws its text with, and keeps the rest of the
// label's palette.
void tintLabel(QLabel* label, QColor color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QColor tertiary() {
    QColor c = Theme::muted();
    c.setAlphaF(0.7f);
    return c;
}

}  // namespace

TrayPlayer::TrayPlayer(Player& player, Actions actions, QWidget* parent, ArtworkStore* covers)
    : QWidget(parent), player_(player), stats_(player.stats()), actions_(std::move(actions)) {
    setAutoFillBackground(true);
    // Made before build, which gives the cover its size and its place in the row.
    cover_ = new ArtworkView(std::nullopt, 160, 6, this, covers);
    build();
    applyPalette();
    // With this as the context object, Qt drops these connections when the panel is destroyed, so
    // no signal reaches a dead panel.
    connect(&player_, &Player::changed, this, &TrayPlayer::refresh);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &TrayPlayer::followStatus);
    connect(&stats_, &PlayStats::changed, this, &TrayPlayer::followFavorite);
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] {
        applyPalette();
        // setSymbol skips a button whose symbol and colour are unchanged. The emptied name matches
        // no symbol, so the refresh below redraws all six icons.
        for (Button& b : buttons_) b.symbol.clear();  // drawn again in the new colours
        refresh();
    });
    refresh();
}

void TrayPlayer::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    // The panel is as large as its rows: 320 px wide (the now-playing row is
    // the widest) and as tall as the rows shown.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Now playing.
    auto* now = new QHBoxLayout;
    // The same 12 that kTextWidth subtracts.
    now->setSpacing(12);
    cover_->setFixedSize(kCover, kCover);
    now->addWidget(cover_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new FittedTitle(2, this);
    title_->setFont(Fonts::text(13, QFont::DemiBold));
    title_->setFixedWidth(kTextWidth);
    artist_ = new QLabel(this);
    artist_->setFont(Fonts::text(12));
    // Plain text, since a QLabel otherwise guesses the format and would read a tag value that
    // looks like HTML as markup.
    artist_->setTextFormat(Qt::PlainText);
    album_ = new QLabel(this);
    album_->setFont(Fonts::text(11));
    album_->setTextFormat(Qt::PlainText);
    badges_ = new QWidget(this);
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 2, 0, 0);
    badgeRow->setSpacing(5);
    format_ = new FormatBadge(QString(), Theme::info(), badges_);
    airPlay_ = new FormatBadge(QStringLiteral("AirPlay"), Theme::info(), badges_);
    badgeRow->addWidget(format_);
    badgeRow->addWidget(airPlay_);
    badgeRow->addStretch();
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(artist_),
                       static_cast<QWidget*>(album_), badges_})
        texts->addWidget(w);
    texts->addStretch();
    now->addLayout(texts);
    now->addStretch(0);
    column->addLayout(now);

    // Position.
    positionRow_ = new QWidget(this);
    auto* position = new QVBoxLayout(positionRow_);
    position->setContentsMargins(0, 0, 0, 0);
    position->setSpacing(3);
    bar_ = new QProgressBar(positionRow_);
    // Progress is shown in thousandths: a fraction of 0.25 becomes the value 250.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(5);
    position->addWidget(bar_);
    auto* times = new QHBoxLayout;
    elapsed_ = new QLabel(positionRow_);
    remaining_ = new QLabel(positionRow_);
    for (QLabel* l : {elapsed_, remaining_}) l->setFont(Fonts::mono(10));
    times->addWidget(elapsed_);
    times->addStretch();
    times->addWidget(remaining_);
    position->addLayout(times);
    column->addWidget(positionRow_);

    // Transport.
    transport_ = new QWidget(this);
    auto* transport = new QHBoxLayout(transport_);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(20);
    transport->addStretch();
    // makeButton also files each button in buttons_, so these calls must come before the connects
    // below, which fetch the buttons through control.
    transport->addWidget(makeButton(Control::shuffle, loc("Aleatorio")));
    transport->addWidget(makeButton(Control::previous, {}));
    transport->addWidget(makeButton(Control::playPause, {}));
    transport->addWidget(makeButton(Control::next, {}));
    transport->addWidget(makeButton(Control::repeat, loc("Repetir")));
    transport->addWidget(makeButton(Control::favorite, loc("Favorito")));
    transport->addStretch();
    column->addWidget(transport_);

    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    column->addWidget(divider_);

    // Windows.
    auto* windows = new QHBoxLayout;
    windows->setSpacing(6);
    openMain_ = makeTextButton(loc("Abrir Quavel"));
    openPlayer_ = makeTextButton(loc("Reproductor"));
    quit_ = makeTextButton(loc("Salir"));
    windows->addWidget(openMain_);
    windows->addWidget(openPlayer_);
    windows->addStretch();
    windows->addWidget(quit_);
    column->addLayout(windows);

    connect(control(Control::shuffle), &QAbstractButton::clicked, this, [this] { player_.toggleShuffle(); });
    connect(control(Control::previous), &QAbstractButton::clicked, this, [this] { player_.previous(); });
    connect(control(Control::playPause), &QAbstractButton::clicked, this, [this] { player_.togglePlay(); });
    connect(control(Control::next), &QAbstractButton::clicked, this, [this] { player_.next(); });
    // The mode is read at the moment of the click, so the step starts from the player's present
    // mode even if it was changed elsewhere.
    connect(control(Control::repeat), &QAbstractButton::clicked, this,
            [this] { player_.setRepeatMode(next(player_.repeatMode())); });
    connect(control(Control::favorite), &QAbstractButton::clicked, this, &TrayPlayer::toggleFavorite);
    // Both actions are optional: an empty std::function would throw when called, so it is tested
    // first.
    connect(openMain_, &QPushButton::clicked, this, [this] {
        if (actions_.openWindow) actions_.openWindow("main");
    });
    connect(openPlayer_, &QPushButton::clicked, this, [this] {
        if (actions_.openWindow) actions_.openWindow("player-full");
    });
    connect(quit_, &QPushButton::clicked, this, [this] {
        if (actions_.quit) actions_.quit();
    });
}

// Only for the six transport controls. Their enum values, 0 to 5, are their indices in buttons_,
// and a later control would write past the end of the array. The icon size set here is also the
// size setSymbol draws at.
QToolButton* TrayPlayer::makeButton(Control which, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    if (which == Control::playPause) {
        button->setFixedSize(kPlaySide, kPlaySide);
        button->setIconSize(QSize(20, 20));
    } else {
        button->setIconSize(QSize(18, 18));
    }
    buttons_[size_t(which)].button = button;
    return button;
}

QPushButton* TrayPlayer::makeTextButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setFont(Fonts::text(11));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Runs at start and on each theme change, after build because it reaches into the widgets made
// there. The panel's own palette is set first, so the palettes then read from the divider and the
// labels already carry the new theme, and only their one differing role is replaced.
void TrayPlayer::applyPalette() {
    // The panel sits above the desktop, one shade lighter than a window.
    QPalette pal = Theme::palette(Theme::isDark());
    pal.setColor(QPalette::Window, Theme::panel());
    setPalette(pal);
    QPalette line = divider_->palette();
    // A plain HLine frame is drawn in WindowText, so this role is the divider's colour.
    line.setColor(QPalette::WindowText, Theme::line());
    divider_->setPalette(line);
    tintLabel(artist_, Theme::muted());
    tintLabel(album_, tertiary());
    tintLabel(elapsed_, Theme::muted());
    tintLabel(remaining_, Theme::muted());
    QColor ring = Theme::accent();
    ring.setAlphaF(0.18f);
    // HexArgb writes the colour as #AARRGGBB, which keeps the 18 % opacity in the style sheet. A
    // radius of half the side, 34 / 2 = 17, makes the background a circle.
    buttons_[size_t(Control::playPause)].button->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(ring.name(QColor::HexArgb))
            .arg(kPlaySide / 2));
}

// Sets a button's icon only if its symbol or colour differs from the last one set, so frequent
// refreshes cost no redrawing. The stored pair is also what symbol and tint report, so icons
// should be changed only through here.
void TrayPlayer::setSymbol(Control which, const std::string& symbol, const QColor& color) {
    Button& b = buttons_[size_t(which)];
    if (b.symbol == symbol && b.color == color) return;
    b.symbol = symbol;
    b.color = color;
    b.button->setIcon(Symbols::icon(symbol, color, b.button->iconSize().width()));
}

void TrayPlayer::refresh() {
    ++refreshes_;
    const std::optional<Track> track = player_.currentTrack();
    // Must be set before followFavorite and followStatus run at the end: the first reads it, and
    // the second would call refresh again if it still held the old track.
    shownTrack_ = track;
    cover_->setTrack(track);
    if (track) {
        title_->setFullText(QString::fromStdString(track->displayTitle()));
        artist_->setText(elided(track->displayArtist(), artist_->font()));
        album_->setText(elided(track->displayAlbum(), album_->font()));
        format_->setText(QString::fromStdString(track->formatLabel()));
        format_->setColor(Theme::formatColor(*track));
        const auto& renderer = player_.renderer();
        airPlay_->setColor(Theme::info());
        // The badge needs a renderer whose kind is AirPlay. Without a renderer it stays hidden.
        airPlay_->setVisible(renderer && renderer->kindName() == "AirPlay");
    } else {
        title_->setFullText(QStringLiteral("Quavel"));
        // Stopped with tracks still queued is not an empty queue.
        artist_->setText(loc(player_.queue().empty() ? "Nada en la cola" : "Detenido"));
    }
    // The album and badge texts are not cleared when there is no track, only hidden, which is why
    // albumText and formatText check visibility first.
    album_->setVisible(track.has_value());
    badges_->setVisible(track.has_value());
    positionRow_->setVisible(track.has_value());

    const QColor secondary = Theme::muted();
    setSymbol(Control::shuffle, "shuffle", player_.shuffle() ? Theme::accent() : secondary);
    setSymbol(Control::previous, "backward.fill", Theme::text());
    setSymbol(Control::playPause, player_.isPlaying() ? "pause.fill" : "play.fill", Theme::text());
    setSymbol(Control::next, "forward.fill", Theme::text());
    const RepeatMode repeat = player_.repeatMode();
    setSymbol(Control::repeat, repeat == RepeatMode::one ? "repeat.1" : "repeat",
              repeat == RepeatMode::off ? secondary : Theme::accent());
    // Disabling the parent disables every button in it. The favourite button also needs a track of
    // its own, because a stopped player may still have a queue.
    transport_->setEnabled(!player_.queue().empty());
    buttons_[size_t(Control::favorite)].button->setEnabled(track.has_value());
    followFavorite();
    followStatus();
}

// Two absent tracks count as the same. Past the first test both are present or both absent, so
// shownTrack_ is dereferenced only when it holds a track. Both id and path must match.
bool TrayPlayer::sameTrack(const std::optional<Track>& track) const {
    if (track.has_value() != shownTrack_.has_value()) return false;
    return !track || (track->id == shownTrack_->id && track->path == shownTrack_->path);
}

void TrayPlayer::followStatus() {
    const std::optional<Track> track = player_.currentTrack();
    // The entry changed without a published change reaching us yet.
    if (!sameTrack(track)) {
        // refresh stores the current track and calls this method again, which then finds a match
        // and fills in the position row, so this call has nothing left to do.
        refresh();
        return;
    }
    ++positionUpdates_;
    // Without a track the row is hidden, and its texts and progress_ keep their last values.
    if (!track) return;
    const CoreStatus& status = player_.live().status();
    const double position = status.position;
    const double duration = status.duration;
    // An unknown or zero duration gives 0 instead of a division by zero, and a position past the
    // end is held at 1. For 50 s of 200 s the fraction is 0.25 and the bar stands at 250.
    progress_ = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
    bar_->setValue(int(std::lround(progress_ * bar_->maximum())));
    elapsed_->setText(QString::fromStdString(FormatText::duration(position)));
    // Whole seconds still to play, rounded up: the count reaches 0:00 as the
    // track ends, not a second before, and elapsed + remaining = duration.
    const double left = std::ceil(std::max(duration - position, 0.0));
    remaining_->setText(QStringLiteral("\u2212") + QString::fromStdString(FormatText::duration(left)));
}

// Uses the track on display, not the player's current one, so the heart belongs to the title
// beside it. With no track it is the muted outline.
void TrayPlayer::followFavorite() {
    const bool favorite = shownTrack_ && stats_.isFavorite(shownTrack_->path);
    setSymbol(Control::favorite, favorite ? "heart.fill" : "heart", favorite ? Theme::bad() : Theme::muted());
}

// Asks the player for its track at the time of the click and does nothing if there is none. The
// icon is left to followFavorite.
void TrayPlayer::toggleFavorite() {
    if (const std::optional<Track> track = player_.currentTrack()) stats_.toggleFavorite(track->path);
}

QString TrayPlayer::titleText() const { return title_->text(); }
QString TrayPlayer::artistText() const { return artist_->text(); }
// isVisibleTo(this) tells whether the line would show if the panel were open, so these getters
// answer correctly while the panel itself is hidden.
QString TrayPlayer::albumText() const { return album_->isVisibleTo(this) ? album_->text() : QString(); }
QString TrayPlayer::formatText() const { return badges_->isVisibleTo(this) ? format_->text() : QString(); }
QColor TrayPlayer::formatColor() const { return format_->color(); }
bool TrayPlayer::showsAirPlay() const { return badges_->isVisibleTo(this) && airPlay_->isVisibleTo(this); }
bool TrayPlayer::showsPosition() const { return positionRow_->isVisibleTo(this); }
QString TrayPlayer::elapsedText() const { return elapsed_->text(); }
QString TrayPlayer::remainingText() const { return remaining_->text(); }
bool TrayPlayer::transportEnabled() const { return transport_->isEnabled(); }

// The three window buttons have members of their own. The other controls are found in buttons_ by
// their enum value.
QAbstractButton* TrayPlayer::control(Control which) const {
    switch (which) {
        case Control::openMain: return openMain_;
        case Control::openPlayer: return openPlayer_;
        case Control::quit: return quit_;
        default: return buttons_[size_t(which)].button;
    }
}

// The window buttons lie beyond the six entries of buttons_, so for them this returns an empty
// name, and tint an invalid colour.
std::string TrayPlayer::symbol(Control which) const {
    return size_t(which) < buttons_.size() ? buttons_[size_t(which)].symbol : std::string();
}

QColor TrayPlayer::tint(Control which) const {
    return size_t(which) < buttons_.size() ? buttons_[size_t(which)].color : QColor();
}

}  // namespace quavel
