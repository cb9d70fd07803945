/*
 * Builds the mini player's widgets once, in the constructor, and from then on updates them in
 * place. buildHeader and buildPanel create the controls and keep pointers to them. refresh then
 * copies the current track, source format, verdict and volume mode from the player into them, at
 * the end of construction and again on Player::changed. Commands go the other way: the previous
 * and next buttons call the player, and the gear asks parts_.openWindow for the settings. The
 * metal behind it all is composed into face_ and reused by later paints until the screen's pixel
 * ratio changes.
 */
#include "UI/PlayerWindows/PlayerMiniView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Records/Loc.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/GoldPlayButton.h"
#include "UI/Kit/GoldTag.h"
#include "UI/Kit/PlayerText.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/TransportIcon.h"
#include "UI/Kit/VerdictLight.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/PlayerViews/ConditionLine.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "UI/PlayerWindows/EngravedText.h"
#include "UI/PlayerWindows/PlayerWindowText.h"
#include "UI/PlayerWindows/SymbolButton.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

using WindowLook::tint;

constexpr int kHeader = 40;
constexpr int kCover = 150;
constexpr double kPanelCorner = 12;
// The deck's full width, which also fixes its height; FramedDeck may become narrower but keeps
// that height.
constexpr int kDeckWidth = 600;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Shared by MiniPanel's fill and the seek bar's own background: the two must match, or the bar
// would show as a patch on the panel.
QColor panelColor() { return QColor::fromRgbF(0.075f, 0.08f, 0.09f); }

// A one-point vertical line centred in a box that carries its side padding, so that the padding
// adds to the layout's spacing. divider(46, 8, …) gives a box 17 wide with the line at x = 8.
QWidget* divider(int height, int padding, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(1 + 2 * padding, height);
    auto* line = new QWidget(box);
    line->setGeometry(padding, 0, 1, height);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 38));
    line->setPalette(pal);
    line->setAutoFillBackground(true);
    return box;
}

// The dark panel of the face, with the cover's shadow drawn on it.
class MiniPanel : public QWidget {
public:
    MiniPanel(QWidget* parent) : QWidget(parent) {}
    // Set by buildPanel once the cover exists; while it is null no shadow is drawn. It must be a
    // descendant of the panel, because mapTo needs an ancestor.
    QWidget* cover = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kPanelCorner, kPanelCorner);
        p.fillPath(path, panelColor());
        QLinearGradient edge(0, 0, 0, height());
        edge.setColorAt(0, QColor(0, 0, 0, 217));
        edge.setColorAt(1, QColor(255, 255, 255, 46));
        QPainterPath inner;
        // The 2-point pen is centred on a path 1 point in, so the edge covers the outer 2 points
        // and nothing is clipped. The radius drops by the same 1 point, to 11, to stay concentric
        // with the fill's corner.
        inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kPanelCorner - 1, kPanelCorner - 1);
        p.strokePath(inner, QPen(QBrush(edge), 2));
        if (cover) {
            // The panel draws the shadow because it spreads beyond the cover, and a child widget
            // cannot paint outside its own rectangle. Half the extra width of the image is its
            // margin on each side: stepping back by it centres the shadow on the cover, and the
            // last offset drops it 3 points.
            const QImage& shadow = AlbumTilePainter::shadow(kCover, 4, 6, 0.55);
            const int margin = (shadow.width() - kCover) / 2;
            p.drawImage(cover->mapTo(this, QPoint(0, 0)) - QPoint(margin, margin) + QPoint(0, 3), shadow);
        }
    }
};

// The cover with its thin light outline.
class OutlinedCover : public ArtworkView {
public:
    using ArtworkView::ArtworkView;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The picture goes first, so that the outline lies over it. The half-point inset puts the
        // 1-point line wholly inside the widget.
        ArtworkView::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 36), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// The deck asks for 600 points across and gives up some of them when the
// panel's texts and tags need more room (long words in other languages).
class FramedDeck : public CassetteDeck {
public:
    FramedDeck(Player* player, FrameClock* frames, QWidget* parent) : CassetteDeck(player, frames, nullptr, parent) {
        // Preferred lets the row shrink the deck from 600 down to 480, which frees up to 120
        // points for the panel. The height is fixed at the one for 600, so a narrower deck does
        // not change the row's height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(480);
        setMaximumWidth(kDeckWidth);
        setFixedHeight(heightForWidth(kDeckWidth));
    }
    QSize sizeHint() const override { return {kDeckWidth, heightForWidth(kDeckWidth)}; }
    // Keeps the layout from working out a height from the width it grants, which would contradict
    // the fixed height above.
    bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// Stops at the first name whose image loads, so the order of the list is the order of preference.
// The lookup is passed in, so the choice does not depend on where the pictures come from.
QImage PlayerMiniView::chooseSteel(const std::function<QImage(const QString& name)>& lookup) {
    for (const char* name : {"metal-steel", "metal-dark"}) {
        QImage image = lookup(QString::fromLatin1(name));
        if (!image.isNull()) return image;
    }
    return {};
}

const QImage& PlayerMiniView::steel() {
    // A function-local static: the resources are read at the first call, and the reference stays
    // valid afterwards. A null result is kept too, and paintEvent checks for it.
    static const QImage image = chooseSteel([](const QString& name) {
        return QImage(QStringLiteral(":/") + name + QStringLiteral(".png"));
    });
    return image;
}

PlayerMiniView::PlayerMiniView(Player& player, Parts parts, QWidget* parent)
    : QWidget(parent), player_(player), parts_(std::move(parts)) {
    setFixedSize(kWidth, kHeight);
    setPalette(Theme::palette(true));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // The margins leave 1120 − 2 × 14 = 1092 points across: with the deck at its full 600 and the
    // gap of 10, the panel gets 482. In height, 384 − 40 − 14 leaves 330 for both.
    auto* main = new QHBoxLayout;
    main->setContentsMargins(14, 0, 14, 14);
    main->setSpacing(10);
    deck_ = new FramedDeck(&player_, parts_.frames, this);
    main->addWidget(deck_, 0, Qt::AlignVCenter);
    main->addWidget(buildPanel(), 1);
    column->addLayout(main, 1);

    // Connected and called last, since refresh uses the widgets that both build methods create
    // without checking them for null.
    connect(&player_, &Player::changed, this, &PlayerMiniView::refresh);
    refresh();
}

QWidget* PlayerMiniView::buildHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeader);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    row->addStretch();
    auto* plate = new EngravedText(QStringLiteral("QUAVEL"), EngravedText::serif(21, QFont::Black),
                                   {{0, QColor::fromRgbF(0.92f, 0.92f, 0.92f)}, {1, QColor::fromRgbF(0.62f, 0.62f, 0.62f)}},
                                   EngravedText::Shadow{QColor(0, 0, 0, 166), QPointF(0, 1)}, header);
    row->addWidget(plate, 0, Qt::AlignVCenter);
    auto* gear = new QLabel(header);
    gear->setPixmap(shadedSymbol("gearshape.fill", 19, QColor::fromRgbF(0.85f, 0.85f, 0.85f),
                                 QColor::fromRgbF(0.5f, 0.5f, 0.5f), devicePixelRatioF()));
    auto* button = new SymbolButton("gearshape.fill", 19, QColor::fromRgbF(0.7f, 0.7f, 0.7f), 26, header);
    // The gear is drawn shaded; the button only answers the click.
    button->setColor(Qt::transparent);
    // As a child of the button the picture moves with it, and 3 + 20 + 3 fills its 26 points. The
    // label lies on top, so it must let the mouse through or it would take the clicks meant for
    // the button.
    gear->setParent(button);
    gear->setGeometry(3, 3, 20, 20);
    gear->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setToolTip(q(Loc::translate("Ajustes")));
    connect(button, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, hence the test; without a handler the gear
        // does nothing.
        if (parts_.openWindow) parts_.openWindow("settings");
    });
    gear_ = button;
    row->addWidget(button, 0, Qt::AlignVCenter);
    return header;
}

QWidget* PlayerMiniView::buildPanel() {
    auto* panel = new MiniPanel(this);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(0);

    auto* trackRow = new QHBoxLayout;
    trackRow->setSpacing(20);
    cover_ = new OutlinedCover(std::nullopt, 500, 4, panel, parts_.covers);
    cover_->setFixedSize(kCover, kCover);
    cover_->setAlwaysDark(true);
    // Tells the panel where to draw the shadow; the cover is already its child, as mapTo requires.
    panel->cover = cover_;
    trackRow->addWidget(cover_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = new ElidedLabel(Qt::ElideRight, 0.7, panel);
    title_->setBaseFont(Fonts::text(26, QFont::DemiBold));
    tint(title_, Graphite::text());
    artist_ = new ElidedLabel(Qt::ElideRight, 1.0, panel);
    artist_->setBaseFont(Fonts::text(20));
    tint(artist_, Graphite::sub());
    album_ = new ElidedLabel(Qt::ElideRight, 1.0, panel);
    album_->setBaseFont(Fonts::text(18));
    tint(album_, Graphite::dim());
    texts->addWidget(title_);
    texts->addWidget(artist_);
    texts->addWidget(album_);
    // What the player tells the listener (an output waited for, an error),
    // in the album line's place while it is told: the window keeps its size.
    condition_ = new ConditionLine(player_, 16, panel);
    texts->addWidget(condition_);
    auto* tags = new QHBoxLayout;
    tags->setContentsMargins(0, 8, 0, 0);
    tags->setSpacing(12);
    codec_ = new GoldTag({}, 13, panel);
    format_ = new GoldTag({}, 13, panel);
    verdict_ = new VerdictLight(Verdict::idle, panel);
    tags->addWidget(codec_, 0, Qt::AlignVCenter);
    tags->addWidget(format_, 0, Qt::AlignVCenter);
    tags->addWidget(divider(26, 4, panel), 0, Qt::AlignVCenter);
    tags->addWidget(verdict_, 0, Qt::AlignVCenter);
    tags->addStretch();
    texts->addLayout(tags);
    trackRow->addLayout(texts, 1);
    column->addLayout(trackRow);
    column->addSpacing(10);
    // This stretch and the equal one below the seek bar share the spare height, so the bar floats
    // between the track row and the transport, never nearer than the fixed spacings.
    column->addStretch(1);

    seek_ = new GoldSeekBar(player_, true, true, panel);
    // The bar and its parts fill their own background: a time that changes width repaints nothing behind.
    WindowLook::fillOwnBackground(seek_, panelColor());
    // findChildren goes through all levels, but reaches only the parts that exist now; a part
    // created later would not get the background.
    for (QWidget* part : seek_->findChildren<QWidget*>()) WindowLook::fillOwnBackground(part, panelColor());
    column->addWidget(seek_);
    column->addSpacing(6);
    column->addStretch(1);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(22);
    previous_ = new TransportIcon("backward.end.fill", 24, false, panel);
    // Takes the player itself, so unlike its two neighbours it has no click handler connected
    // here.
    play_ = new GoldPlayButton(player_, 64, panel);
    next_ = new TransportIcon("forward.end.fill", 24, false, panel);
    auto* speaker = new QLabel(panel);
    speaker->setPixmap(Symbols::pixmap("speaker.wave.2.fill", 19, Graphite::text(), devicePixelRatioF()));
    volume_ = new VolumeSlider(player_.vol(), 17, 4, panel);
    transport->addWidget(previous_);
    transport->addWidget(play_);
    transport->addWidget(next_);
    transport->addWidget(divider(46, 8, panel));
    transport->addWidget(speaker);
    transport->addWidget(volume_, 1);
    column->addLayout(transport);

    connect(previous_, &QAbstractButton::clicked, this, [this] { player_.previous(); });
    connect(next_, &QAbstractButton::clicked, this, [this] { player_.next(); });
    return panel;
}

void PlayerMiniView::refresh() {
    ++refreshes_;
    const std::optional<Track> track = player_.currentTrack();
    const std::optional<SourceFormat>& source = player_.live().status().source;
    cover_->setTrack(track);
    title_->setFullText(track ? q(track->displayTitle()) : QStringLiteral("Quavel"));
    artist_->setFullText(track ? q(track->displayArtist()) : q(Loc::translate("Elige un disco para empezar")));
    // A blank line without a track keeps the line's height.
    album_->setFullText(track ? q(track->displayAlbum()) : QStringLiteral(" "));
    // A hidden widget takes no room in the layout, which leaves the album's line to condition_
    // while there is an error.
    album_->setVisible(!player_.lastError());
    codec_->setLines({q(PlayerWindowText::codecTag(source, track))});
    format_->setLines({q(PlayerText::shortText(source, track))});
    verdict_->setVerdict(assessment(player_).verdict);
    // Keeps the layout from squeezing the lamp and its word when the tags are wide. It follows
    // setVerdict so that the hint is the one for the verdict now shown.
    verdict_->setMinimumSize(verdict_->sizeHint());
    // With a fixed volume the slider stays in view but takes no input.
    volume_->setEnabled(player_.volumeMode() != VolumeMode::fixed);
}

void PlayerMiniView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The size is fixed, so the pixel ratio is the only thing that can make the cached face stale,
    // for instance when the window moves to another screen.
    if (face_.isNull() || face_.devicePixelRatio() != devicePixelRatioF()) {
        const double dpr = devicePixelRatioF();
        // Rounded up so that a fractional ratio leaves no uncovered strip: at 1.25 the pixmap is
        // 1400 × 480, at 1.1 the height of 422.4 becomes 423.
        face_ = QPixmap(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))));
        // Set before the painter opens, so that the drawing below is in the widget's own points.
        // The black fill remains as the background when no steel picture was found.
        face_.setDevicePixelRatio(dpr);
        face_.fill(Qt::black);
        // This painter ends with the block, before face_ is drawn: a pixmap must not be drawn
        // while it is still being painted on.
        QPainter f(&face_);
        f.setRenderHint(QPainter::Antialiasing);
        f.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF all(0, 0, width(), height());
        if (!steel().isNull()) f.drawImage(all, steel());
        QLinearGradient sheen(all.topLeft(), all.bottomLeft());
        sheen.setColorAt(0, QColor(255, 255, 255, 26));
        sheen.setColorAt(0.5, QColor(0, 0, 0, 0));
        sheen.setColorAt(1, QColor(0, 0, 0, 64));
        f.fillRect(all, sheen);
        QLinearGradient bezel(all.topLeft(), all.bottomLeft());
        bezel.setColorAt(0, QColor(255, 255, 255, 140));
        bezel.setColorAt(0.5, QColor(255, 255, 255, 20));
        bezel.setColorAt(1, QColor(0, 0, 0, 179));
        // Inset 3, stroked inside its edge with a 3-point line.
        f.setPen(QPen(QBrush(bezel), 3));
        f.setBrush(Qt::NoBrush);
        // 4.5 is the inset of 3 plus half the pen, so the line covers 3 to 6 points from the edge;
        // its outer corner has a radius of 12.5 + 1.5 = 14.
        f.drawRoundedRect(all.adjusted(4.5, 4.5, -4.5, -4.5), 12.5, 12.5);
    }
    p.drawPixmap(0, 0, face_);
}

QString PlayerMiniView::titleText() const { return title_->fullText(); }
QString PlayerMiniView::artistText() const { return artist_->fullText(); }
QString PlayerMiniView::albumText() const { return album_->fullText(); }
QStringList PlayerMiniView::codecTag() const { return codec_->lines(); }
QStringList PlayerMiniView::formatTag() const { return format_->lines(); }
int PlayerMiniView::titleSize() const { return title_->font().pixelSize(); }
QAbstractButton* PlayerMiniView::previousButton() const { return previous_; }
QAbstractButton* PlayerMiniView::playButton() const { return play_; }
QAbstractButton* PlayerMiniView::nextButton() const { return next_; }
QAbstractButton* PlayerMiniView::gearButton() const { return gear_; }

std::vector<QWidget*> PlayerMiniView::liveWidgets() const {
    // The bar and its parts at every level, gathered afresh on each call.
    std::vector<QWidget*> live{seek_};
    for (QWidget* part : seek_->findChildren<QWidget*>()) live.push_back(part);
    return live;
}

}  // namespace quavel
