/*
 * Builds the transport bar and keeps it in step with three sources: the player, its playback
 * status and the drawer's state box. Clicks go out to the player or to the toggle callback and
 * change no button here directly; the look follows when the sources signal a change. refresh()
 * brings everything up to date, while followStatus() and followDrawer() each handle one part and
 * can run alone. The side row and the transport are two overlapping children of the bar, which
 * resizeEvent() places by hand.
 */
#include "UI/PlayerWindows/FullPlayerBottomBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldPlayButton.h"
#include "UI/Kit/PlayerText.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/TransportIcon.h"
#include "UI/Kit/VolumeDBLabel.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Kit/WaveBars.h"
#include "UI/PlayerWindows/PlayerWindowText.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

using C = FullPlayerBottomBar::Control;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Shared by the bar's own painting and the level bars' background, so that the two blend; change
// them together.
QColor barColor() { return QColor::fromRgbF(0.07f, 0.077f, 0.088f); }

constexpr int kSidePadding = 28;
constexpr int kGap = 24;  // at least this between the transport and the side row
// The two volume widths are the limits between which resizeEvent() sizes the slider.
constexpr int kVolumeWidth = 200;
constexpr int kMinVolumeWidth = 80;

QWidget* separator(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 40);
    WindowLook::fillOwnBackground(line, Graphite::line());
    return line;
}

// The codec in capitals inside a thin light frame.
class CodecBadge : public QLabel {
public:
    explicit CodecBadge(QWidget* parent) : QLabel(parent) {
        setFont(Fonts::text(14, QFont::Medium));
        setContentsMargins(10, 6, 10, 6);
        setTextFormat(Qt::PlainText);
        WindowLook::tint(this, Graphite::sub());
    }

protected:
    // The half-pixel inset puts the 1-pixel frame on whole pixels instead of smearing it over two.
    // The inner block ends this painter before QLabel opens its own, since a widget takes one
    // active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 64), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

// The player and the drawer box are kept by reference, so both must outlive the bar. The child
// widgets belong to their Qt parents.
FullPlayerBottomBar::FullPlayerBottomBar(Player& player, StateBox<std::optional<DrawerTab>>& drawer,
                                         std::function<void(DrawerTab)> toggle, OutputPicker::Sources outputs,
                                         QWidget* parent)
    : QWidget(parent), player_(player), drawer_(drawer), toggle_(std::move(toggle)) {
    setFixedHeight(kHeight);

    side_ = new QWidget(this);
    auto* row = new QHBoxLayout(side_);
    row->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    row->setSpacing(16);
    codec_ = new CodecBadge(side_);
    format_ = new QLabel(side_);
    format_->setFont(Fonts::text(16));
    format_->setTextFormat(Qt::PlainText);
    WindowLook::tint(format_, Graphite::text());
    bars_ = new WaveBars(player_, side_);
    WindowLook::fillOwnBackground(bars_, barColor());
    row->addWidget(codec_, 0, Qt::AlignVCenter);
    row->addWidget(format_);
    row->addWidget(bars_);
    row->addSpacing(14);
    row->addWidget(separator(side_));
    row->addStretch(1);
    // The right-hand group has a widget of its own so that resizeEvent() can measure it as a
    // whole.
    right_ = new QWidget(side_);
    auto* tools = new QHBoxLayout(right_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(16);
    row->addWidget(right_);
    // From here on, row adds to the right-hand group and no longer to the whole side row.
    row = tools;
    auto* speaker = new QLabel(right_);
    speaker->setPixmap(Symbols::pixmap("speaker.wave.2.fill", 18, Graphite::text(), devicePixelRatioF()));
    row->addWidget(speaker);
    volume_ = new VolumeSlider(player_.vol(), 16, 4, right_);
    volume_->setFixedWidth(kVolumeWidth);
    row->addWidget(volume_);
    auto* db = new VolumeDBLabel(player_.vol(), right_);
    db->setFont(Fonts::mono(15));
    db->setFixedWidth(58);
    db->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WindowLook::tint(db, Graphite::sub());
    row->addWidget(db);
    row->addWidget(separator(right_));
    lyrics_ = new TransportIcon("quote.bubble", 19, false, right_);
    lyrics_->setToolTip(q(Loc::translate("Letra (Ctrl+Mayús+L)")));
    info_ = new TransportIcon("info.circle", 19, false, right_);
    info_->setToolTip(q(Loc::translate("Artista y álbum (Ctrl+Mayús+I)")));
    row->addWidget(lyrics_);
    row->addWidget(info_);
    row->addSpacing(6);
    row->addWidget(new OutputPicker(player_, std::move(outputs), right_));

    // A direct child of the bar and outside the side row's layout, so the width of the texts or
    // tools cannot push it off centre.
    transport_ = new QWidget(this);
    auto* keys = new QHBoxLayout(transport_);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(26);
    shuffle_ = new TransportIcon("shuffle", 19, false, transport_);
    shuffle_->setToolTip(q(Loc::translate("Aleatorio")));
    previous_ = new TransportIcon("backward.end.fill", 24, false, transport_);
    play_ = new GoldPlayButton(player_, 68, transport_);
    next_ = new TransportIcon("forward.end.fill", 24, false, transport_);
    repeat_ = new TransportIcon("repeat", 19, false, transport_);
    for (QWidget* w : std::initializer_list<QWidget*>{shuffle_, previous_, play_, next_, repeat_})
        keys->addWidget(w, 0, Qt::AlignVCenter);

    connect(lyrics_, &QAbstractButton::clicked, this, [this] { toggle_(DrawerTab::lyrics); });
    // One button serves two tabs. With the album tab open it passes album, so the press acts on
    // the open tab; with artist, lyrics or nothing open it passes artist.
    connect(info_, &QAbstractButton::clicked, this,
            [this] { toggle_(drawer_.value() == DrawerTab::album ? DrawerTab::album : DrawerTab::artist); });
    connect(shuffle_, &QAbstractButton::clicked, this, [this] { player_.toggleShuffle(); });
    connect(previous_, &QAbstractButton::clicked, this, [this] { player_.previous(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { player_.next(); });
    connect(repeat_, &QAbstractButton::clicked, this, [this] { player_.setRepeatMode(next(player_.repeatMode())); });
    // Ctrl+Alt+L locks the screen on common desktops, so the panes take Ctrl+Shift.
    auto* lyricsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    lyricsKey->setContext(Qt::WindowShortcut);
    // The shortcut presses the button instead of calling toggle_, so key and mouse share one path
    // and a disabled button ignores both.
    connect(lyricsKey, &QShortcut::activated, lyrics_, &QAbstractButton::click);
    auto* infoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    infoKey->setContext(Qt::WindowShortcut);
    connect(infoKey, &QShortcut::activated, info_, &QAbstractButton::click);

    connect(&player_, &Player::changed, this, &FullPlayerBottomBar::refresh);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &FullPlayerBottomBar::followStatus);
    connect(&drawer_, &StateBoxSignals::changed, this, &FullPlayerBottomBar::followDrawer);
    // Comes last because it uses the widgets made above, and gives them their first state before
    // any signal arrives.
    refresh();
}

void FullPlayerBottomBar::refresh() {
    shuffle_->setActive(player_.shuffle());
    const RepeatMode mode = player_.repeatMode();
    repeat_->setSymbol(PlayerWindowText::repeatSymbol(mode));
    repeat_->setActive(mode != RepeatMode::off);
    repeat_->setToolTip(q(PlayerWindowText::repeatHelp(mode)));
    volume_->setEnabled(player_.volumeMode() != VolumeMode::fixed);
    followDrawer();
    // Forgetting what the texts show forces followStatus() to work them out again. A player change
    // can alter the current track's data while source and index stay the same, which the
    // comparison there would miss.
    textsFor_.reset();
    followStatus();
}

void FullPlayerBottomBar::followStatus() {
    // The texts follow the source and the track heard, not the position.
    const CoreStatus& status = player_.live().status();
    // A tick that only moves the position compares equal and stops at the next line, before the
    // count and the text work. After a reset textsFor_ is empty and equals no value, so the work
    // is done.
    PlayerWindowText::Heard heard{status.source, status.index};
    if (heard == textsFor_) return;
    textsFor_ = std::move(heard);
    ++textWorks_;
    const std::optional<SourceFormat>& source = status.source;
    const std::optional<Track> track = player_.currentTrack();
    const QString codec = q(PlayerWindowText::codecTag(source, track));
    // Different tracks often give the same text, and leaving the label alone then spares a new
    // layout and repaint.
    if (codec_->text() != codec) codec_->setText(codec);
    const QString format = q(PlayerText::longText(source, track));
    if (format_->text() != format) format_->setText(format);
}

void FullPlayerBottomBar::followDrawer() {
    const std::optional<DrawerTab> tab = drawer_.value();
    lyrics_->setActive(tab == DrawerTab::lyrics);
    // Artist and album are both reached through this button, so either one lights it.
    info_->setActive(tab == DrawerTab::artist || tab == DrawerTab::album);
}

void FullPlayerBottomBar::resizeEvent(QResizeEvent*) {
    // The transport sits on the bar's centre whatever the side row holds.
    const QSize t = transport_->sizeHint();
    // In a narrow window the volume slider gives up width rather than run under the transport.
    const int room = (width() - t.width()) / 2 - kSidePadding - kGap;
    // The group's size hint includes the slider at its present fixed width, so taking that off
    // leaves the width of everything else. If the transport were 300 wide and the others 250, a
    // bar of 1200 would give room 398 and a slider of 148; at 1000 the result of 48 is raised to
    // 80, and at 1600 the 348 is cut to 200.
    const int others = right_->sizeHint().width() - volume_->width();
    volume_->setFixedWidth(std::clamp(room - others, kMinVolumeWidth, kVolumeWidth));
    side_->setGeometry(rect());
    transport_->setGeometry((width() - t.width()) / 2, (height() - t.height()) / 2, t.width(), t.height());
    // The side row covers the whole bar, so the transport has to lie above it to be seen in full
    // and to get its clicks.
    transport_->raise();
}

void FullPlayerBottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), barColor());
}

// The return after the switch is reached only by a value outside the enum.
QAbstractButton* FullPlayerBottomBar::control(Control which) const {
    switch (which) {
        case C::lyrics: return lyrics_;
        case C::info: return info_;
        case C::shuffle: return shuffle_;
        case C::previous: return previous_;
        case C::playPause: return play_;
        case C::next: return next_;
        case C::repeat: return repeat_;
    }
    return nullptr;
}

bool FullPlayerBottomBar::isActive(Control which) const {
    // The play button is not a TransportIcon, so it must be answered before the cast below, which
    // is unchecked.
    if (which == C::playPause) return false;
    return static_cast<TransportIcon*>(control(which))->active();
}

QString FullPlayerBottomBar::codecText() const { return codec_->text(); }
QString FullPlayerBottomBar::formatText() const { return format_->text(); }

std::vector<QWidget*> FullPlayerBottomBar::liveWidgets() const { return {bars_}; }

}  // namespace quavel
