/*
 * Shows a player's current track over a blurred cover and keeps the widgets in step with it.
 * build() makes the widgets once; a changed player, library or appearance then runs refresh(),
 * which rewrites them, while a status signal runs followStatus(), which updates the state word,
 * rows, times and slider. Those two call each other, and the recorded track path stops them from
 * looping. A cover passes through loadBackdropCover() and showBackdropCover() to
 * backdropPicture(), which both paintEvent() and paintBehind() draw from. placeInfo() positions
 * the text column by hand after the layouts have run.
 */
#include "UI/PlayerWindows/NowPlayingWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Records/AlbumKey.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Kit/TimeSlider.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/PlayerViews/ConditionLine.h"
#include "UI/PlayerViews/LevelMeters.h"
#include "UI/PlayerWindows/BackedWidget.h"
#include "UI/PlayerWindows/SymbolButton.h"
#include "UI/PlayerWindows/VerdictChip.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

using WindowLook::tint;

constexpr int kMargin = 34;
constexpr int kCover = 400;
constexpr int kDeckHeight = 210;
constexpr int kPanelPadding = 18;
constexpr double kPanelCorner = 14;
constexpr int kTimeWidth = 56;
constexpr int kRows = 11;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The panel's thin material: the backdrop is already blurred, so a tint of
// the surface colour is all it needs.
QColor material() {
    QColor c = Theme::panel();
    c.setAlphaF(0.5);
    return c;
}

// Fills only a rounded shape, so the backdrop shows at its corners. paintBehind() draws the same
// shape under the live widgets, so radius and colour must stay common to both.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kPanelCorner, kPanelCorner);
        p.fillPath(path, material());
    }
};

}  // namespace

// The order matters: applyPalette() and the connections use widgets that build() creates, and the
// closing refresh() fills them, since the signals report later changes only.
NowPlayingWindow::NowPlayingWindow(Player& player, Parts parts, QWidget* parent)
    : QWidget(parent), player_(player), parts_(parts), covers_(parts.covers ? *parts.covers : ArtworkStore::shared()) {
    build();
    applyPalette();
    WindowFit::setMinimum(this, designMinimum());

    connect(&player_, &Player::changed, this, &NowPlayingWindow::refresh);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &NowPlayingWindow::followStatus);
    for (auto changed : {&PlaybackState::peaksChanged, &PlaybackState::statusChanged})
        connect(&player_.live(), changed, meters_, [this] { meters_->follow(player_.live()); });
    if (parts_.library) connect(parts_.library, &Library::albumsChanged, this, &NowPlayingWindow::refresh);
    // Clearing the key first is what makes loadBackdropCover() load again: it returns early for a
    // key it already holds while it has a picture.
    connect(&covers_, &ArtworkStore::artworkChanged, this, [this](const std::string& key) {
        if (key == backdropKey_) {
            backdropKey_.clear();
            loadBackdropCover(player_.currentTrack());
        }
    });
    // Tints and symbol pixmaps keep the old colours until set again; update() repaints what reads
    // the theme while painting, such as the panel's material.
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] {
        applyPalette();
        refresh();
        update();
    });
    refresh();
}

// The upper row takes the spare height. At the minimum width of 1100 the margins leave 1100 - 68 =
// 1032; the cover and its gap take 434, so the text slot is 598 wide.
void NowPlayingWindow::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    root->setSpacing(22);

    auto* upper = new QHBoxLayout;
    upper_ = upper;
    upper->setSpacing(34);
    coverFrame_ = new QWidget(this);
    coverFrame_->setFixedSize(kCover, kCover);
    cover_ = new ArtworkView(std::nullopt, 1000, 10, coverFrame_, parts_.covers);
    cover_->setGeometry(0, 0, kCover, kCover);
    upper->addWidget(coverFrame_, 0, Qt::AlignVCenter);
    // The column is placed by hand in the slot's width (placeInfo): a long title may take
    // the room beside the deck above the transport panel, which no row of a layout gives it.
    infoSlot_ = new QWidget(this);
    infoSlot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    upper->addWidget(infoSlot_, 1);
    infoColumn_ = buildInfoColumn();
    root->addLayout(upper, 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(22);
    deck_ = new CassetteDeck(&player_, parts_.frames, nullptr, this);
    deck_->setFixedSize(int(std::lround(kDeckHeight * TapeDeckView::kAspect)), kDeckHeight);
    lower->addWidget(deck_, 0, Qt::AlignVCenter);
    lower->addWidget(buildPanel(), 1, Qt::AlignVCenter);
    root->addLayout(lower);
}

// Whatever needs a track sits inside details_, so refresh() can hide it with one call and
// placeInfo() can measure it as one part. The column is a child of the window but joins no layout
// of it.
QWidget* NowPlayingWindow::buildInfoColumn() {
    auto* column = new QWidget(this);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    state_ = new SectionLabel(QString(), column);
    rows->addWidget(state_);
    // Wrapped for the width the label really gets, in as many lines as the row leaves it.
    titleLabel_ = new FittedTitle(3, column);
    titleLabel_->setFont(Fonts::text(32, QFont::Bold));
    rows->addWidget(titleLabel_);
    // What the player tells the listener (an output waited for, an error).
    condition_ = new ConditionLine(player_, 15, column);
    rows->addWidget(condition_);

    details_ = new QWidget(column);
    auto* more = new QVBoxLayout(details_);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(10);
    artist_ = new ElidedLabel(Qt::ElideRight, 1.0, details_);
    artist_->setBaseFont(Fonts::text(17));
    album_ = new ElidedLabel(Qt::ElideRight, 1.0, details_);
    album_->setBaseFont(Fonts::text(15));
    more->addWidget(artist_);
    more->addWidget(album_);
    auto* badges = new QHBoxLayout;
    badges->setContentsMargins(0, 6, 0, 6);
    badges->setSpacing(10);
    quality_ = new QualityBadgeView(QualityTier::hiFi, QString(), 1.4, details_);
    chip_ = new VerdictChip(Verdict::idle, details_);
    badges->addWidget(quality_, 0, Qt::AlignVCenter);
    badges->addWidget(chip_, 0, Qt::AlignVCenter);
    badges->addStretch();
    more->addLayout(badges);

    auto* gridBox = new QWidget(details_);
    grid_ = new QGridLayout(gridBox);
    grid_->setContentsMargins(0, 4, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(5);
    QFont labelFont = Theme::label();
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    for (int i = 0; i < kRows; ++i) {
        auto* label = new QLabel(gridBox);
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont);
        auto* value = new ElidedLabel(Qt::ElideMiddle, 1.0, gridBox);
        value->setBaseFont(Fonts::mono(12));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid_->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(value, i, 1);
        gridLabels_.emplace_back(label, value);
    }
    grid_->setColumnStretch(1, 1);
    more->addWidget(gridBox);
    rows->addWidget(details_);
    return column;
}

QWidget* NowPlayingWindow::buildPanel() {
    panel_ = new Panel(this);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(10);
    // Given to the widgets that repaint often, so that each can draw its own background. It
    // captures the window, which owns them through the panel.
    const PaintBehind behind = [this](QPainter& p, const QWidget* w) { paintBehind(p, w); };

    auto* seek = new QHBoxLayout;
    seek->setSpacing(12);
    elapsed_ = new Backed<QLabel>(behind, panel_);
    total_ = new Backed<QLabel>(behind, panel_);
    for (QLabel* l : {elapsed_, total_}) {
        l->setFont(Fonts::mono(12));
        l->setFixedWidth(kTimeWidth);
        l->setTextFormat(Qt::PlainText);
    }
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slider_ = new Backed<QSlider>(behind, Qt::Horizontal, panel_);
    TimeSlider::setUp(*slider_);
    seek->addWidget(elapsed_);
    seek->addWidget(slider_, 1);
    seek->addWidget(total_);
    column->addLayout(seek);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(30);
    meters_ = new Backed<LevelMeters>(behind, panel_);
    // The same 150 as the volume box at the other end: with equal stretches between, the three
    // buttons stay in the middle of the row.
    meters_->setFixedSize(150, 22);
    controls->addWidget(meters_);
    controls->addStretch();
    previous_ = new SymbolButton("backward.fill", 20, Theme::text(), 32, panel_);
    play_ = new SymbolButton("play.fill", 22, QColor(0, 0, 0, 217), 54, panel_);
    next_ = new SymbolButton("forward.fill", 20, Theme::text(), 32, panel_);
    controls->addWidget(previous_);
    controls->addWidget(play_);
    controls->addWidget(next_);
    controls->addStretch();
    auto* volumeBox = new QWidget(panel_);
    volumeBox->setFixedWidth(150);
    auto* volume = new QHBoxLayout(volumeBox);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(6);
    speakerLow_ = new QLabel(volumeBox);
    volume_ = new VolumeSlider(player_.vol(), 14, 4, volumeBox);
    volume_->setFixedWidth(120);
    speakerHigh_ = new QLabel(volumeBox);
    volume->addWidget(speakerLow_);
    volume->addWidget(volume_);
    volume->addWidget(speakerHigh_);
    controls->addWidget(volumeBox);
    column->addLayout(controls);

    connect(previous_, &QAbstractButton::clicked, this, [this] { player_.previous(); });
    connect(play_, &QAbstractButton::clicked, this, [this] { player_.togglePlay(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { player_.next(); });
    connect(slider_, &QSlider::sliderMoved, this, &NowPlayingWindow::scrubTo);
    // A press without any movement sends no sliderMoved, so it is recorded here.
    connect(slider_, &QSlider::sliderPressed, this, [this] { scrubTo(slider_->sliderPosition()); });
    connect(slider_, &QSlider::sliderReleased, this, &NowPlayingWindow::endScrub);
    return panel_;
}

void NowPlayingWindow::applyPalette() {
    QPalette pal = Theme::palette(Theme::isDark());
    pal.setColor(QPalette::Highlight, Theme::accent());
    setPalette(pal);
    tint(titleLabel_, Theme::text());
    tint(artist_, Theme::accent());
    tint(album_, Theme::muted());
    tint(condition_, Theme::warn());  // this window follows the appearance
    tint(elapsed_, Theme::muted());
    tint(total_, Theme::muted());
    for (auto& [label, value] : gridLabels_) {
        tint(label, Theme::muted());
        tint(value, Theme::text());
    }
    previous_->setColor(Theme::text());
    next_->setColor(Theme::text());
    play_->setDisc(Theme::accent());
    speakerLow_->setPixmap(Symbols::pixmap("speaker.fill", 14, Theme::muted(), devicePixelRatioF()));
    speakerHigh_->setPixmap(Symbols::pixmap("speaker.wave.3.fill", 14, Theme::muted(), devicePixelRatioF()));
}

// The shown path is recorded before followStatus() is called, so that call sees no difference and
// does not come back here.
void NowPlayingWindow::refresh() {
    ++refreshes_;
    const std::optional<Track> track = player_.currentTrack();
    shownTrack_ = track.has_value();
    shownPath_ = track ? std::optional(track->path) : std::nullopt;
    const CoreStatus& status = player_.live().status();
    cover_->setTrack(track);
    loadBackdropCover(track);
    title_ = track ? q(track->displayTitle()) : q(Loc::translate("Nada en reproducción"));
    titleLabel_->setFullText(title_);
    // The hidden labels keep their last texts without a track, which is why artistText() and
    // albumText() check details_ first.
    details_->setVisible(track.has_value());
    if (track) {
        artist_->setFullText(q(track->displayArtist()));
        album_->setFullText(q(NowPlayingInfo::albumLine(*track)));
        quality_->set(NowPlayingInfo::tier(status.source, *track), q(NowPlayingInfo::detail(status.source, *track)));
        chip_->setVerdict(assessment(player_).verdict);
    }
    play_->setSymbol(player_.isPlaying() ? "pause.fill" : "play.fill");
    volume_->setEnabled(player_.volumeMode() != VolumeMode::fixed);
    followStatus();
    // With the details and their rows in place: the title takes only the lines they leave it.
    placeInfo();
}

// Runs on status signals, on scrub steps and within refresh(), so a refresh counts as a tick too.
// A call diverted to refresh() is counted once, by the nested call.
void NowPlayingWindow::followStatus() {
    const std::optional<Track> track = player_.currentTrack();
    const std::optional<std::string> path = track ? std::optional(track->path) : std::nullopt;
    // The entry changed before the player's published change reached us.
    if (path != shownPath_ || track.has_value() != shownTrack_) return refresh();
    ++ticks_;
    const CoreStatus& status = player_.live().status();
    // Texts that follow the status but change rarely; unchanged, they repaint nothing.
    const QString word = q(NowPlayingInfo::stateWord(status));
    if (state_->text() != word) state_->setText(word);
    if (track) {
        std::optional<Album> album;
        if (parts_.library) album = parts_.library->album(*track);
        setRows(NowPlayingInfo::rows(*track, status, album));
    }
    // During a drag its position wins over the player's, so a tick does not pull the handle back:
    // dragged to 93.5 s while 40 s is playing, the time shown comes from 93.5.
    const double position = scrub_.position().value_or(status.position);
    elapsed_->setText(q(FormatText::duration(position)));
    total_->setText(q(FormatText::duration(status.duration)));
    TimeSlider::follow(*slider_, position, status.duration);
    slider_->setEnabled(status.playing);
}

// Equal rows return at once, so frequent status calls leave the labels untouched. The loop is
// bounded by both lists: a twelfth row would stay in rows_ but get no label.
void NowPlayingWindow::setRows(const std::vector<NowPlayingInfo::Row>& rows) {
    if (rows == rows_) return;
    rows_ = rows;
    for (size_t i = 0; i < gridLabels_.size() && i < rows.size(); ++i) {
        gridLabels_[i].first->setText(q(rows[i].label).toUpper());
        gridLabels_[i].second->setFullText(q(rows[i].value));
    }
}

void NowPlayingWindow::placeInfo() {
    // The column's room: the slot's width, from the top margin down to the
    // transport panel (beside the deck there is room above the panel). The
    // title takes as many lines of its three as that room leaves after the
    // other parts, which keep their heights; the column is centred on the
    // cover where it fits and moved down only as far as it must.
    const QRect slot = infoSlot_->geometry();
    if (slot.width() <= 0) return;
    const QVBoxLayout& root = static_cast<const QVBoxLayout&>(*layout());
    const int top = root.contentsMargins().top();
    const int bottom = panel_->geometry().top() - root.spacing();
    // The parts are measured one by one: the column's own size hint is cached
    // from before the details were shown or the title last changed.
    const QLayout& rows = *infoColumn_->layout();
    const QMargins margins = rows.contentsMargins();
    int others = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < rows.count(); ++i) {
        const QWidget* part = rows.itemAt(i)->widget();
        // Hidden parts take neither height nor spacing; without a track, details_ drops out here.
        if (!part || part->isHidden()) continue;
        ++shown;
        if (part != titleLabel_) others += part->sizeHint().height();
    }
    others += std::max(shown - 1, 0) * rows.spacing();
    const QFontMetrics fm(titleLabel_->font());
    // The first line needs fm.height(), each further one fm.lineSpacing(). With 300 of room, 200
    // used by the others and 40 for both font figures, 1 + 60 / 40 gives 2 lines. Too little room
    // makes the quotient zero or negative, and the clamp still leaves one line.
    titleLabel_->setMaxLines(std::clamp(1 + (bottom - top - others - fm.height()) / fm.lineSpacing(), 1, 3));
    // Measured after the new line limit is set, and capped at the room so that the column does not
    // reach into the panel.
    const int height = std::min(others + titleLabel_->heightForWidth(slot.width()), std::max(bottom - top, 0));
    // With the cover centred at 233, a column 300 high starts at 233 - 150 = 83; one of 420 would
    // start at 23 and is held at the top margin, 34. The inner max() keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    const int y = std::clamp(coverFrame_->geometry().center().y() - height / 2, top, std::max(top, bottom - height));
    infoColumn_->setGeometry(slot.x(), y, slot.width(), height);
}

// Returns early if the key is unchanged and a picture is held, even the previous album's, because
// the request has already been made. An album left without a picture is asked for again on each
// refresh. With no track the picture is dropped at once.
void NowPlayingWindow::loadBackdropCover(const std::optional<Track>& track) {
    const std::string key = track ? albumKey(*track) : std::string();
    if (key == backdropKey_ && (backdropCover_ || key.empty())) return;
    backdropKey_ = key;
    // Raised before the memory lookup, so a pending answer for an earlier album cannot replace a
    // picture found at once.
    ++backdropGeneration_;
    if (!track) return showBackdropCover(std::nullopt);
    if (auto hit = covers_.memoryImage(ArtworkStore::cacheKey(key, 600))) return showBackdropCover(std::move(hit));
    // The backdrop shown stays until the answer arrives, so a new album is blurred once.
    covers_.imageAsync(*track, 600, this, [this, generation = backdropGeneration_](std::optional<QImage> image) {
        // If album A was requested as 1 and B as 2, a late answer for A carries 1 and is dropped.
        // An empty answer for the current album clears the old picture.
        if (generation == backdropGeneration_) showBackdropCover(std::move(image));
    });
}

// QImage::cacheKey() differs for new contents, so fresh artwork for the same album gets a new
// name. The name changes only here, together with the picture, and so stays valid while a request
// is pending.
void NowPlayingWindow::showBackdropCover(std::optional<QImage> image) {
    backdropCover_ = std::move(image);
    backdropImageKey_ = backdropCover_ ? backdropKey_ + "#" + std::to_string(backdropCover_->cacheKey()) : std::string();
    update();
}

const QPixmap& NowPlayingWindow::backdropPicture() {
    return backdrop_.picture(backdropImageKey_, backdropCover_, size(), devicePixelRatioF());
}

void NowPlayingWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, backdropPicture());
    const QImage& shadow = AlbumTilePainter::shadow(kCover, 10, 24, 0.5);
    // The shadow image surrounds the cover by an equal margin. If it were 500 wide, the margin
    // would be 50, and the drop of 12 would put its top 38 above the cover.
    const int margin = (shadow.width() - kCover) / 2;
    p.drawImage(coverFrame_->geometry().topLeft() - QPoint(margin, margin) + QPoint(0, 12), shadow);
}

bool NowPlayingWindow::event(QEvent* event) {
    const bool done = QWidget::event(event);
    // The layout has just placed the cover, the slot and the panel.
    if (event->type() == QEvent::LayoutRequest) placeInfo();
    return done;
}

// Qt passes a resize to the layout before the widget's handler, so the slot and the panel already
// have their new places here.
void NowPlayingWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeInfo();
}

void NowPlayingWindow::paintBehind(QPainter& p, const QWidget* child) {
    const QPoint at = child->mapTo(this, QPoint(0, 0));
    const QPixmap& picture = backdropPicture();
    const double dpr = picture.devicePixelRatio();
    // The target is in logical pixels, the source in the picture's device pixels: at a ratio of 2,
    // a child of 56 x 18 at (400, 600) copies 112 x 36 from (800, 1200).
    p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(child->size())), picture,
                 QRectF(QPointF(at) * dpr, QSizeF(child->size()) * dpr));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The panel's path is in window coordinates, so the painter moves back by the child's place;
    // restore() then returns the child's own coordinates.
    p.translate(-at);
    p.fillPath(panelPath(), material());
    p.restore();
}

QPainterPath NowPlayingWindow::panelPath() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(panel_->geometry()), kPanelCorner, kPanelCorner);
    return path;
}

// Slider values are milliseconds, while positions are in seconds: 93500 becomes 93.5. The playing
// index goes along, since endScrub() passes the index again to decide on the seek. Nothing is
// sought yet, but followStatus() shows the new position at once.
void NowPlayingWindow::scrubTo(int milliseconds) {
    scrub_.move(milliseconds / 1000.0, player_.live().status().index);
    followStatus();
}

void NowPlayingWindow::endScrub() {
    // An empty result means no seek.
    if (const std::optional<double> target = scrub_.end(player_.live().status().index)) player_.seek(*target);
    followStatus();
}

QString NowPlayingWindow::stateText() const { return state_->text(); }
QString NowPlayingWindow::titleText() const { return title_; }
QString NowPlayingWindow::artistText() const { return details_->isVisibleTo(this) ? artist_->fullText() : QString(); }
QString NowPlayingWindow::albumText() const { return details_->isVisibleTo(this) ? album_->fullText() : QString(); }
bool NowPlayingWindow::detailsShown() const { return details_->isVisibleTo(this); }
QString NowPlayingWindow::elapsedText() const { return elapsed_->text(); }
QString NowPlayingWindow::totalText() const { return total_->text(); }
QAbstractButton* NowPlayingWindow::previousButton() const { return previous_; }
QAbstractButton* NowPlayingWindow::playButton() const { return play_; }
QAbstractButton* NowPlayingWindow::nextButton() const { return next_; }
std::string NowPlayingWindow::playSymbol() const { return play_->symbol(); }

std::vector<QWidget*> NowPlayingWindow::liveWidgets() const { return {elapsed_, slider_, total_, meters_}; }

}  // namespace quavel
