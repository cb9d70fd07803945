/*
 * Shows the current track, transport, position, signal badge, tools and volume in one bar, and
 * turns clicks and drags into calls on the player and the host. Updates take two paths: refresh
 * redoes what depends on the track, modes, settings and theme, while followStatus handles the
 * frequent status ticks and does as little as its keys allow. refresh ends in followStatus, and
 * followStatus goes back to refresh when the track is not the one last shown. The keys (tickKey_,
 * badgeKey_, the buttons' cached symbols and the labels' properties) suppress repeated work, so a
 * new input to the display must enter a key or reset it.
 */
#include "UI/PlayerViews/NowPlayingBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Library/WaveformStore.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/QualityTier.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/GradientSymbol.h"
#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/TimeSlider.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/PlayerViews/BarPlayButton.h"
#include "UI/PlayerViews/LevelMeters.h"
#include "UI/PlayerViews/NowPlayingText.h"
#include "UI/PlayerViews/WaveformBar.h"
#include "UI/Shell/ShellKeys.h"

namespace quavel {

namespace {

using C = NowPlayingBar::Control;

QString tr8(const std::string& text) { return QString::fromStdString(text); }
QString loc(const char* key) { return tr8(Loc::translate(key)); }

// Changes one role in a copy of the widget's present palette, so the other roles stay as they
// were.
void tint(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(role, color);
    widget->setPalette(pal);
}

// A live widget fills its own background, so repainting it never repaints the bar behind it.
void makeOpaque(QWidget* widget) { widget->setAutoFillBackground(true); }

constexpr int kTimeWidth = 52;
// The time label's 52 plus the row's spacing of 10, which sets the waveform exactly under the
// slider. Change it along with either of them.
constexpr int kWaveInset = 62;
// Used for the cover's size and again in setLine to work out the room for the text.
constexpr int kCover = 56;

}  // namespace

// The initialisers read host_, since host has been moved from by then. The cover exists before
// build(), which places it in the track column, and build() comes before applyPalette() and the
// connections because both use the widgets it makes. The closing refresh() fills in the first
// state without waiting for a signal.
NowPlayingBar::NowPlayingBar(Player& player, Host host, QWidget* parent, WaveformStore* waveforms,
                             ArtworkStore* covers)
    : QWidget(parent),
      player_(player),
      host_(std::move(host)),
      settings_(host_.settings ? *host_.settings : Settings::shared()),
      waveforms_(waveforms ? *waveforms : WaveformStore::shared()) {
    cover_ = new ArtworkView(std::nullopt, 160, 4, nullptr, covers);
    build();
    applyPalette();
    setFixedHeight(kHeight);

    connect(&player_, &Player::changed, this, &NowPlayingBar::refresh);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &NowPlayingBar::followStatus);
    // The meters follow both signals: new peaks move the bars, and a status that stops playing
    // empties them even if no further peaks arrive.
    for (auto changed : {&PlaybackState::peaksChanged, &PlaybackState::statusChanged})
        connect(&player_.live(), changed, meters_, [this] { meters_->follow(player_.live()); });
    if (host_.drawer) connect(host_.drawer, &StateBoxSignals::changed, this, &NowPlayingBar::followDrawer);
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (ShellKeys::showVU.is(key)) refresh();
    });
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] {
        applyPalette();
        // setSymbol skips an icon whose symbol, colour and gradient are unchanged, and a gradient
        // icon can keep all three across a theme change. An empty symbol matches none of those
        // that refresh() sets.
        for (Button& b : buttons_) b.symbol.clear();  // drawn again in the new colours
        refresh();
    });
    refresh();
}

void NowPlayingBar::build() {
    track_ = buildTrackColumn();
    centre_ = buildCentreColumn();
    tools_ = buildToolColumn();
}

QWidget* NowPlayingBar::buildTrackColumn() {
    auto* column = new QWidget(this);
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    cover_->setParent(column);
    cover_->setFixedSize(kCover, kCover);
    cover_->setCursor(Qt::PointingHandCursor);
    cover_->setToolTip(loc("Abrir el reproductor completo"));
    // The cover and the badge are not buttons; their clicks are picked out in eventFilter.
    cover_->installEventFilter(this);
    row->addWidget(cover_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new QLabel(column);
    title_->setFont(Fonts::text(13, QFont::DemiBold));
    subtitle_ = new QLabel(column);
    subtitle_->setFont(Fonts::text(12));
    for (QLabel* l : {title_, subtitle_}) {
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(1);
        // With the Ignored policy and a minimum width of 1, a long title cannot widen the column;
        // setLine shortens the text to the room there is. Plain text format keeps markup in a tag
        // from being interpreted.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
    badge_ = new QWidget(column);
    badge_->setCursor(Qt::PointingHandCursor);
    badge_->setToolTip(loc("Ver la ruta de señal"));
    badge_->installEventFilter(this);
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(5);
    // Quality and lossy badges share this place, and followBadge shows one of them at a time. The
    // tier and empty texts given here are replaced before the badge is shown.
    quality_ = new QualityBadgeView(QualityTier::hiFi, QString(), 0.9, badge_);
    lossy_ = new FormatBadge(QString(), Theme::muted(), badge_);
    arrow_ = new QLabel(badge_);
    rate_ = new FormatBadge(QString(), Theme::info(), badge_);
    badgeRow->addWidget(quality_);
    badgeRow->addWidget(lossy_);
    badgeRow->addWidget(arrow_);
    badgeRow->addWidget(rate_);
    badgeRow->addStretch();
    texts->addWidget(badge_);
    auto* centred = new QVBoxLayout;
    centred->addStretch();
    centred->addLayout(texts);
    centred->addStretch();
    row->addLayout(centred, 1);
    return column;
}

QWidget* NowPlayingBar::buildCentreColumn() {
    auto* column = new QWidget(this);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(20);
    transport->addStretch();
    // makeButton enters the button in buttons_, and the connections further down read it from
    // there, so the rows have to be built before them.
    for (C which : {C::shuffle, C::back15, C::previous}) transport->addWidget(makeButton(which, 15));
    play_ = new BarPlayButton(column);
    // The play button is a class of its own and stays out of buttons_. Code that indexes the array
    // by control has to treat playPause separately, as setSymbol, symbol and control do.
    buttons_[size_t(C::playPause)].button = nullptr;
    transport->addWidget(play_);
    for (C which : {C::next, C::forward15, C::repeat}) transport->addWidget(makeButton(which, 15));
    transport->addStretch();
    rows->addLayout(transport);

    auto* time = new QHBoxLayout;
    time->setSpacing(10);
    elapsed_ = new QLabel(column);
    total_ = new QLabel(column);
    QFont mono = Fonts::mono(11);
    for (QLabel* l : {elapsed_, total_}) {
        l->setFont(mono);
        // A fixed width keeps the slider from shifting when the time gains a digit, as from 9:59
        // to 10:00.
        l->setFixedWidth(kTimeWidth);
        makeOpaque(l);
    }
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slider_ = new QSlider(Qt::Horizontal, column);
    TimeSlider::setUp(*slider_);
    makeOpaque(slider_);
    time->addWidget(elapsed_);
    time->addWidget(slider_, 1);
    time->addWidget(total_);
    rows->addLayout(time);

    waveform_ = new WaveformBar(player_, waveforms_, column);
    waveform_->setFixedHeight(28);
    makeOpaque(waveform_);
    auto* wave = new QHBoxLayout;
    wave->setContentsMargins(kWaveInset, 0, kWaveInset, 0);
    wave->addWidget(waveform_);
    rows->addLayout(wave);

    connect(buttons_[size_t(C::shuffle)].button, &QToolButton::clicked, this, [this] { player_.toggleShuffle(); });
    // Reads the position at the moment of the click, from the live status rather than from the
    // slider or the labels.
    connect(buttons_[size_t(C::back15)].button, &QToolButton::clicked, this,
            [this] { player_.seek(NowPlayingText::back15(player_.live().status().position)); });
    connect(buttons_[size_t(C::previous)].button, &QToolButton::clicked, this, [this] { player_.previous(); });
    connect(play_, &QAbstractButton::clicked, this, [this] { player_.togglePlay(); });
    connect(buttons_[size_t(C::next)].button, &QToolButton::clicked, this, [this] { player_.next(); });
    connect(buttons_[size_t(C::forward15)].button, &QToolButton::clicked, this, [this] {
        const CoreStatus& s = player_.live().status();
        player_.seek(NowPlayingText::forward15(s.position, s.duration));
    });
    connect(buttons_[size_t(C::repeat)].button, &QToolButton::clicked, this,
            [this] { player_.setRepeatMode(next(player_.repeatMode())); });
    connect(slider_, &QSlider::sliderMoved, this, &NowPlayingBar::scrubTo);
    // A press without movement sends no sliderMoved, so the press itself starts the scrub; the
    // release then ends it in endScrub.
    connect(slider_, &QSlider::sliderPressed, this, [this] { scrubTo(slider_->sliderPosition()); });
    connect(slider_, &QSlider::sliderReleased, this, &NowPlayingBar::endScrub);
    return column;
}

QWidget* NowPlayingBar::buildToolColumn() {
    auto* column = new QWidget(this);
    auto* row = new QHBoxLayout(column);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addStretch();
    for (C which : {C::lyrics, C::info, C::mini, C::vu}) row->addWidget(makeButton(which, 15));
    buttons_[size_t(C::lyrics)].button->setToolTip(loc("Letra (Ctrl+Mayús+L)"));
    buttons_[size_t(C::info)].button->setToolTip(loc("Artista y álbum (Ctrl+Mayús+I)"));
    buttons_[size_t(C::mini)].button->setToolTip(loc("Mini reproductor"));
    buttons_[size_t(C::vu)].button->setToolTip(loc("Medidores VU"));
    meters_ = new LevelMeters(column);
    meters_->setFixedSize(110, 22);
    makeOpaque(meters_);
    row->addWidget(meters_);
    auto* volume = new QHBoxLayout;
    volume->setSpacing(6);
    speaker_ = new QLabel(column);
    volume_ = new VolumeSlider(player_.vol(), 12, 3, column);
    volume_->setFixedWidth(100);
    volume->addWidget(speaker_);
    volume->addWidget(volume_);
    row->addLayout(volume);

    connect(buttons_[size_t(C::lyrics)].button, &QToolButton::clicked, this,
            [this] { toggleDrawer(DrawerTab::lyrics); });
    connect(buttons_[size_t(C::info)].button, &QToolButton::clicked, this, [this] {
        // The tab to ask for depends on what the drawer shows now, so it is worked out at the
        // click; without a drawer the answer is built from nullopt and toggleDrawer ignores it.
        toggleDrawer(NowPlayingText::infoTab(host_.drawer ? host_.drawer->value() : std::nullopt));
    });
    connect(buttons_[size_t(C::mini)].button, &QToolButton::clicked, this, [this] { open("player-mini"); });
    connect(buttons_[size_t(C::vu)].button, &QToolButton::clicked, this,
            [this] { ShellKeys::showVU.write(settings_, !ShellKeys::showVU.read(settings_)); });
    // Ctrl+Alt+L locks the screen on common desktops, so the panes take Ctrl+Shift.
    auto* lyrics = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    lyrics->setContext(Qt::WindowShortcut);
    // The shortcut clicks the button instead of calling toggleDrawer, so both ways share one path
    // and a disabled button would block both.
    connect(lyrics, &QShortcut::activated, buttons_[size_t(C::lyrics)].button, &QToolButton::click);
    auto* info = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    info->setContext(Qt::WindowShortcut);
    connect(info, &QShortcut::activated, buttons_[size_t(C::info)].button, &QToolButton::click);
    return column;
}

QToolButton* NowPlayingBar::makeButton(Control which, int iconSize) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    // Without focus on click, the keyboard stays with the widget that had it.
    button->setFocusPolicy(Qt::NoFocus);
    // For the size 15 used here this gives an 18 point icon in a 24 point button.
    button->setIconSize(QSize(iconSize + 3, iconSize + 3));
    button->setFixedSize(iconSize + 9, iconSize + 9);
    button->setCursor(Qt::PointingHandCursor);
    buttons_[size_t(which)].button = button;
    return button;
}

void NowPlayingBar::setSymbol(Control which, const std::string& symbol, const QColor& color, bool gradient) {
    if (which == C::playPause) {
        play_->setSymbol(symbol);
        return;
    }
    Button& b = buttons_[size_t(which)];
    // refresh() sets the symbols again on each call; comparing them first avoids rendering icons
    // that would look the same.
    if (b.symbol == symbol && b.color == color && b.gradient == gradient) return;
    b.symbol = symbol;
    b.color = color;
    b.gradient = gradient;
    const int side = b.button->iconSize().width();
    b.button->setIcon(gradient ? gradientSymbolIcon(symbol, side) : Symbols::icon(symbol, color, side));
}

void NowPlayingBar::applyPalette() {
    QPalette pal = Theme::palette(Theme::isDark());
    pal.setColor(QPalette::Window, Theme::panel());
    pal.setColor(QPalette::WindowText, Theme::text());
    pal.setColor(QPalette::Highlight, Theme::accent());
    // Set before the tints below, which start from each child's palette and should find the new
    // colours in it.
    setPalette(pal);
    setAutoFillBackground(true);
    tint(subtitle_, QPalette::WindowText, Theme::muted());
    tint(elapsed_, QPalette::WindowText, Theme::muted());
    tint(total_, QPalette::WindowText, Theme::muted());
    // A pixmap has its colour baked in and does not follow the palette, so the arrow and the
    // speaker are rendered again here.
    arrow_->setPixmap(Symbols::pixmap("arrow.right", 9, Theme::muted(), devicePixelRatioF()));
    speaker_->setPixmap(Symbols::pixmap("speaker.fill", 13, Theme::muted(), devicePixelRatioF()));
}

void NowPlayingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), Theme::line());
}

int NowPlayingBar::toolsWidth() const { return std::max(kToolsWidth, tools_->minimumSizeHint().width()); }

// The four spacings are the two outer margins and the two gaps between the columns. At this width
// resizeEvent arrives at exactly kTrackLeast for the track and the centre's own minimum for the
// rest.
QSize NowPlayingBar::minimumSizeHint() const {
    return {kTrackLeast + toolsWidth() + 4 * kSpacing + centre_->minimumSizeHint().width(), kHeight};
}

void NowPlayingBar::resizeEvent(QResizeEvent*) {
    // Three columns: the track at the left, the tools fixed at the right, and
    // the transport centred in what lies between, at most 620 wide. A narrow
    // window narrows the track column first, so the transport keeps its room.
    const int inner = height() - 20;
    const int tools = toolsWidth();
    const int toolsX = width() - kSpacing - tools;
    const int between = toolsX - 3 * kSpacing;
    // The track gets what the centre's minimum leaves over, within its two limits. Shrinking the
    // window therefore takes from the track until it reaches kTrackLeast.
    const int track = std::clamp(between - centre_->minimumSizeHint().width(), kTrackLeast, kTrackWidth);
    track_->setGeometry(kSpacing, 10, track, inner);
    if (track != trackWidth_) {
        trackWidth_ = track;
        // The label may hold a shortened text, so the full one is taken from the property;
        // otherwise a widened column could not bring the lost end back.
        for (QLabel* line : {title_, subtitle_}) setLine(line, line->property("fullText").toString().toStdString());
    }
    tools_->setGeometry(toolsX, 10, tools, inner);
    const int left = kSpacing + track + kSpacing;
    const int room = std::max(toolsX - kSpacing - left, 0);
    const int w = std::min(room, kCentreMaxWidth);
    // Half of the spare room goes on either side: with 800 free and a width of 620, the column
    // starts 90 after left.
    centre_->setGeometry(left + (room - w) / 2, 10, w, inner);
}

bool NowPlayingBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // Acts on the release, and only inside the widget, so a press can be called off by
        // dragging away before letting go.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            if (watched == cover_) {
                open("player-full");
                return true;
            }
            if (watched == badge_) {
                // The tab is chosen before the inspector is shown, so it opens on the signal page.
                // Either handle may be absent.
                if (host_.inspectorTab) host_.inspectorTab->set(InspectorTab::signal);
                if (host_.showInspector) host_.showInspector->set(true);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NowPlayingBar::open(const char* window) const {
    if (host_.openWindow) host_.openWindow(window);
}

void NowPlayingBar::refresh() {
    ++refreshes_;
    const std::optional<Track> track = player_.currentTrack();
    // Has to be recorded before followStatus() at the end, which calls refresh() when the track
    // differs from these two; left stale, they would make the two call each other without end.
    shownTrack_ = track.has_value();
    shownPath_ = track ? std::optional(track->path) : std::nullopt;
    cover_->setTrack(track);
    setLine(title_, NowPlayingText::title(track));

    const bool shuffle = player_.shuffle();
    setSymbol(C::shuffle, "shuffle", Theme::muted(), shuffle);
    buttons_[size_t(C::shuffle)].button->setToolTip(tr8(NowPlayingText::shuffleHelp(shuffle)));
    setSymbol(C::back15, "gobackward.15", Theme::text());
    buttons_[size_t(C::back15)].button->setToolTip(loc("Retroceder 15 s"));
    setSymbol(C::previous, "backward.fill", Theme::text());
    buttons_[size_t(C::previous)].button->setToolTip(loc("Anterior"));
    setSymbol(C::next, "forward.fill", Theme::text());
    buttons_[size_t(C::next)].button->setToolTip(loc("Siguiente"));
    setSymbol(C::forward15, "goforward.15", Theme::text());
    buttons_[size_t(C::forward15)].button->setToolTip(loc("Avanzar 15 s"));
    const RepeatMode repeat = player_.repeatMode();
    // Shuffle and repeat show that they are on by the gradient, the other toggles by the accent
    // colour; isOn() accepts both signs.
    setSymbol(C::repeat, repeat == RepeatMode::one ? "repeat.1" : "repeat", Theme::muted(), repeat != RepeatMode::off);
    buttons_[size_t(C::repeat)].button->setToolTip(tr8(NowPlayingText::repeatHelp(repeat)));
    setSymbol(C::mini, "pip", Theme::muted());
    setSymbol(C::vu, "gauge.with.needle",
              ShellKeys::showVU.read(settings_) ? Theme::accent() : Theme::muted());

    const VolumeMode mode = player_.volumeMode();
    volume_->setEnabled(mode != VolumeMode::fixed);
    volume_->setToolTip(tr8(NowPlayingText::volumeHelp(mode)));
    followDrawer();
    badgeStale_ = true;  // the verdict may have changed with the player's state
    // With no earlier key, followStatus takes each of its branches and sets all texts again.
    tickKey_.reset();    // and the track, which the subtitle names
    followStatus();
}

// Artist and album share the info button, so either tab lights it. Without a drawer neither button
// is lit.
void NowPlayingBar::followDrawer() {
    const std::optional<DrawerTab> drawer = host_.drawer ? host_.drawer->value() : std::nullopt;
    setSymbol(C::lyrics, "quote.bubble", drawer == DrawerTab::lyrics ? Theme::accent() : Theme::muted());
    setSymbol(C::info, "info.circle",
              drawer == DrawerTab::artist || drawer == DrawerTab::album ? Theme::accent() : Theme::muted());
}

void NowPlayingBar::toggleDrawer(DrawerTab tab) {
    if (!host_.drawer) return;
    // The button's look is not touched here; it changes when the drawer's signal reaches
    // followDrawer.
    host_.drawer->set(NowPlayingText::toggleDrawer(host_.drawer->value(), tab));
}

void NowPlayingBar::followStatus() {
    const std::optional<Track> track = player_.currentTrack();
    const std::optional<std::string> path = track ? std::optional(track->path) : std::nullopt;
    // The entry changed before the player's published change reached us.
    if (path != shownPath_ || track.has_value() != shownTrack_) return refresh();
    ++ticks_;
    const CoreStatus& status = player_.live().status();
    // During a drag the scrub position replaces the player's, so status ticks cannot pull the
    // knob, the waveform or the elapsed time away from the pointer.
    const double position = scrub_.position().value_or(status.position);
    // These three run on each tick, ahead of the key test, because the knob and the waveform move
    // within a second while the texts do not.
    TimeSlider::follow(*slider_, position, status.duration);
    waveform_->setPosition(position, status.duration);
    followBadge(status);
    // Times enter as the seconds shown, so ticks within one displayed second give equal keys and
    // stop at the comparison below.
    const TickKey key{status.loading, FormatText::shownSeconds(position), FormatText::shownSeconds(status.duration),
                      status.playing, player_.isPlaying()};
    const std::optional<TickKey> was = std::exchange(tickKey_, key);
    if (was == key) return;
    // The track is not part of the key: a change of track comes through refresh(), which resets
    // the key and so sets the subtitle too.
    if (!was || was->loading != key.loading) setLine(subtitle_, NowPlayingText::subtitle(status, track));
    if (!was || was->elapsed != key.elapsed) elapsed_->setText(tr8(FormatText::duration(position)));
    if (!was || was->total != key.total) total_->setText(tr8(FormatText::duration(status.duration)));
    slider_->setEnabled(status.playing);
    buttons_[size_t(C::back15)].button->setEnabled(status.playing);
    buttons_[size_t(C::forward15)].button->setEnabled(status.playing);
    if (!was || was->playing != key.playing) {
        setSymbol(C::playPause, key.playing ? "pause.fill" : "play.fill", Qt::white);
        play_->setToolTip(loc(key.playing ? "Pausa" : "Reproducir"));
    }
}

void NowPlayingBar::setLine(QLabel* label, const std::string& text) {
    const QString full = tr8(text);
    // The column less the cover and the gap of 12 beside it: a track column of 240 leaves 172 for
    // the text.
    const int room = trackWidth_ - kCover - 12;
    // Every status tick sets the line again: shaping it anew is for a new text or room.
    if (label->property("fullText").toString() == full && label->property("room").toInt() == room &&
        label->property("elidedFont").value<QFont>() == label->font())
        return;
    label->setProperty("room", room);
    label->setProperty("elidedFont", label->font());
    label->setText(QFontMetrics(label->font()).elidedText(full, Qt::ElideRight, room));
    // The tooltip carries the full text when the line was cut, and is removed when the line fits.
    label->setToolTip(label->text() == full ? QString() : full.toHtmlEscaped());
    label->setProperty("fullText", full);
}

// The badge is rebuilt when its key changes or badgeStale_ is set. The flag is needed because the
// verdict that colours the rate is read from the player and is not in the key.
void NowPlayingBar::followBadge(const CoreStatus& status) {
    BadgeKey key;
    // When nothing is to be shown the other fields keep their defaults, so hidden states compare
    // equal whatever the status says.
    key.shown = status.playing && status.source.has_value();
    if (key.shown) {
        key.source = status.source;
        key.deviceRate = status.output.deviceRate;
        key.exclusive = status.output.exclusive;
    }
    if (key == badgeKey_ && !badgeStale_) return;
    badgeKey_ = key;
    badgeStale_ = false;
    badge_->setVisible(key.shown);
    if (!key.shown) return;
    const SourceFormat& source = *key.source;
    const QualityTier tier = qualityTier(source);
    const bool lossy = tier == QualityTier::lossy;
    quality_->setVisible(!lossy);
    lossy_->setVisible(lossy);
    if (lossy) {
        lossy_->setText(tr8(source.codec));
        lossy_->setColor(Theme::muted());
    } else {
        quality_->set(tier, tr8(QualityBadge::detail(source)));
    }
    QString rate = tr8(FormatText::kHz(key.deviceRate));
    if (key.exclusive) rate += QStringLiteral(" \u00b7 Hog");
    rate_->setText(rate);
    rate_->setColor(assessment(player_).verdict == Verdict::bitPerfect ? Theme::good() : Theme::info());
}

void NowPlayingBar::scrubTo(int milliseconds) {
    // The slider counts milliseconds and the player seconds: 83500 becomes 83.5. The playing index
    // goes along so that the scrub is tied to an entry.
    scrub_.move(milliseconds / 1000.0, player_.live().status().index);
    followStatus();
}

void NowPlayingBar::endScrub() {
    // The index is read again at the release, and the player seeks only if end() gives a target.
    // The update after it runs without waiting for the next tick.
    if (const std::optional<double> target = scrub_.end(player_.live().status().index)) player_.seek(*target);
    followStatus();
}

QWidget* NowPlayingBar::control(Control which) const {
    switch (which) {
        case C::cover: return cover_;
        case C::badge: return badge_;
        case C::playPause: return play_;
        default: return buttons_[size_t(which)].button;
    }
}

std::string NowPlayingBar::symbol(Control which) const {
    if (which == C::playPause) return play_->symbol();
    return buttons_[size_t(which)].symbol;
}

bool NowPlayingBar::isOn(Control which) const {
    const Button& b = buttons_[size_t(which)];
    // playPause has no button in its slot, so the colour test is skipped for it.
    return b.gradient || (b.button && b.color == Theme::accent());
}

// These are the widgets that build() made opaque; one added here should fill its own background
// too.
std::vector<QWidget*> NowPlayingBar::liveWidgets() const {
    return {elapsed_, total_, slider_, waveform_, meters_};
}

// Taken from the property, since the label's own text may have been shortened.
QString NowPlayingBar::titleText() const { return title_->property("fullText").toString(); }
QString NowPlayingBar::subtitleText() const { return subtitle_->property("fullText").toString(); }
QString NowPlayingBar::elapsedText() const { return elapsed_->text(); }
QString NowPlayingBar::totalText() const { return total_->text(); }
bool NowPlayingBar::badgeShown() const { return badgeKey_.shown; }
QString NowPlayingBar::badgeText() const {
    if (!badgeShown()) return {};
    // isVisibleTo asks whether the lossy badge would show within badge_, so the answer holds even
    // while the window itself is hidden.
    return lossy_->isVisibleTo(badge_) ? lossy_->text() : quality_->detail();
}
QString NowPlayingBar::rateText() const { return badgeShown() ? rate_->text() : QString(); }
QColor NowPlayingBar::rateColor() const { return rate_->color(); }

}  // namespace quavel
