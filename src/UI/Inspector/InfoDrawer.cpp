/*
 * Builds the drawer and keeps its pane in step with the tab, the player and the album page.
 * Signals from these three, and clicks on the source picker, lead to follow(), which works out the
 * choice anew and replaces the pane only if the subject changed. Height takes a separate path: the
 * grab strip and setRoom() change the wanted height or the room, and applyHeight() derives from
 * both what is shown and whether the pane folds. The wanted height outlives a shortage of room.
 */
#include "UI/Inspector/InfoDrawer.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/AppNav.h"
#include "Records/Loc.h"
#include "UI/Inspector/AlbumPane.h"
#include "UI/Inspector/ArtistPane.h"
#include "UI/Inspector/EmptyPane.h"
#include "UI/Inspector/InspectorKeys.h"
#include "UI/Inspector/LyricsPane.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

// The drawer takes the look of the window it lies in (the full player's is
// always dark): its parts draw in the colours of their palette's look.
QColor tone(const QWidget& part, const ThemeColor& pair) { return Theme::dyn(pair, Theme::isDark(part.palette())); }

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }

constexpr int kSegmentHeight = 24;

// One segment of a picker: its symbol and title, filled while it is the chosen one.
class Segment : public QAbstractButton {
public:
    // Auto-exclusive buttons exclude each other among the children of one parent, so each picker's
    // track must be the parent of its own segments and of no others.
    Segment(const QString& text, std::string symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // A 14 px symbol and a 5 px gap, or nothing for a segment without a symbol; paintEvent
        // uses the same sum.
        const int icon = symbol_.empty() ? 0 : 14 + 5;
        return {icon + fontMetrics().horizontalAdvance(text()) + 16, kSegmentHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        if (on) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
            p.fillPath(fill, tone(*this, ThemePalette::panelHi));
            p.setPen(QPen(tone(*this, ThemePalette::line), 1));
            p.drawPath(fill);
        }
        const QColor ink = tone(*this, on ? ThemePalette::text : ThemePalette::muted);
        QFont f = font();
        f.setWeight(on ? QFont::DemiBold : QFont::Normal);
        const QFontMetrics fm(f);
        const int icon = symbol_.empty() ? 0 : 14 + 5;
        // Leaves 12 px free around symbol and title. In a very narrow segment this goes below
        // zero, hence the clamp when eliding.
        const int room = width() - 12 - icon;
        const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(room, 0));
        // Symbol and title are centred as one block: at width 100, with a 19 px symbol part and a
        // 40 px title, the block starts at 20 and the title at 39.
        const int x = (width() - icon - fm.horizontalAdvance(shown)) / 2;
        if (!symbol_.empty())
            p.drawPixmap(QRect(x, (height() - 14) / 2, 14, 14), Symbols::pixmap(symbol_, 14, ink, devicePixelRatioF()));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(x + icon, 0, width() - x - icon, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        FocusRing::paint(p, *this);
    }

private:
    std::string symbol_;
};

// The track the segments sit in: a rounded outline on a slightly sunken fill.
class SegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        // The 1 px pen is centred on the path, so half a pixel of inset keeps the outline inside
        // the widget.
        track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.fillPath(track, tone(*this, ThemePalette::bg));
        p.setPen(QPen(tone(*this, ThemePalette::line), 1));
        p.drawPath(track);
    }
};

// The rule under the header.
class Rule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tone(*this, ThemePalette::line)); }
};

// The parent owns the returned button.
QAbstractButton* segment(const QString& text, const std::string& symbol, QWidget* parent) {
    return new Segment(text, symbol, parent);
}

std::string tabSymbol(DrawerTab tab) {
    switch (tab) {
        case DrawerTab::lyrics: return "quote.bubble";
        case DrawerTab::artist: return "music.mic";
        case DrawerTab::album: return "opticaldisc";
    }
    return {};
}

}  // namespace

// The strip along the top edge that resizes the drawer.
class DrawerGrab : public QWidget {
public:
    // Turns mouse travel into heights and leaves the limits, the layout and the storing to the
    // drawer, which it reaches as a friend.
    explicit DrawerGrab(InfoDrawer& drawer) : QWidget(&drawer), drawer_(drawer) {
        setFixedHeight(6);
        setCursor(Qt::SizeVerCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = tone(*this, ThemePalette::muted);
        c.setAlphaF(0.4f);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(width() / 2.0 - 20, 1, 40, 4), 2, 2);
        p.fillPath(capsule, c);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are needed because the strip moves as the drawer resizes; a local
        // position would shift under a still pointer.
        pressY_ = e->globalPosition().y();
        // Kept so that the release can tell whether the wanted height really changed.
        pressHeight_ = drawer_.height_;
        // A drag moves from the height shown: less than the stored one while the room is short.
        pressShown_ = std::min(drawer_.height_, drawer_.height());
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        // Positive when the pointer goes up, which makes the drawer taller.
        const double travel = pressY_ - e->globalPosition().y();
        // The threshold holds only until the drag begins; after that small travel counts too, so
        // the user can come back to the starting height.
        if (!dragging_ && std::fabs(travel) < InfoDrawer::kDragThreshold) return;
        dragging_ = true;
        // Counted from the press, not from the last step, so rounding does not add up: 300 shown
        // at the press and 50 px up gives 350.
        drawer_.dragTo(InfoDrawer::dragHeight(pressShown_, int(std::lround(travel))));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // A plain click never began a drag and stores nothing.
        if (dragging_) drawer_.dragEnded(pressHeight_);
        dragging_ = false;
    }

private:
    InfoDrawer& drawer_;
    double pressY_ = 0;
    int pressHeight_ = 0;
    int pressShown_ = 0;
    bool dragging_ = false;
};

InfoDrawer::InfoDrawer(Player& player, StateBox<std::optional<DrawerTab>>& tab, Settings& settings,
                       DrawerSources sources, QWidget* parent)
    : QWidget(parent), player_(player), tab_(tab), settings_(settings), sources_(sources.withDefaults()) {
    setObjectName(QStringLiteral("InfoDrawer"));
    // In the panel colour of the window it lies in, which keeps to its look.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Clamped while still 64 bits wide, so an out-of-range setting cannot wrap when narrowed: 5000
    // becomes 760.
    height_ = int(std::clamp<int64_t>(InspectorKeys::infoDrawerHeight.read(settings_), kMinHeight, kMaxHeight));
    // Runs before the pane and the notice exist, which is why applyHeight() tests both pointers.
    applyHeight();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    grab_ = new DrawerGrab(*this);
    column_->addWidget(grab_);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 8);
    header->setSpacing(12);
    auto* picker = new SegmentTrack(this);
    picker->setFixedSize(300, kSegmentHeight);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    for (const auto& [value, raw] : RawValues<DrawerTab>::cases) {
        auto* b = segment(QString::fromStdString(Loc::translate(std::string(raw))), tabSymbol(value), picker);
        pickerRow->addWidget(b);
        // The enum's value is the index, so the DrawerTab values must stay within the three slots
        // of tabs_.
        tabs_[size_t(value)] = b;
        // Only the shared tab state is written here; the pane follows from its changed signal, as
        // it does when the tab is set from elsewhere.
        connect(b, &QAbstractButton::clicked, this, [this, value = value] { tab_.set(value); });
    }
    header->addWidget(picker);
    sourcePicker_ = new SegmentTrack(this);
    sourcePicker_->setFixedSize(200, kSegmentHeight);
    auto* sourceRow = new QHBoxLayout(sourcePicker_);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(0);
    sourceButtons_[0] = segment(loc("Sonando"), {}, sourcePicker_);
    sourceButtons_[1] = segment(loc("Seleccionado"), {}, sourcePicker_);
    for (int i = 0; i < 2; ++i) {
        sourceRow->addWidget(sourceButtons_[size_t(i)]);
        connect(sourceButtons_[size_t(i)], &QAbstractButton::clicked, this, [this, i] {
            // This choice is a plain member with no signal of its own, so follow() has to be
            // called by hand.
            useSelected_ = i == 1;
            follow();
        });
    }
    header->addWidget(sourcePicker_);
    auto* noRoom = new FittedTitle(1, this);
    noRoom->setFont(Fonts::text(11));
    noRoom->setFullText(loc("Sin sitio para el panel: agranda la ventana o cierra los medidores"));
    noRoom->setForegroundRole(QPalette::PlaceholderText);
    noRoom->hide();
    noRoom_ = noRoom;
    header->addWidget(noRoom, 1);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(Symbols::icon("chevron.down", ThemePalette::muted, 13));
    close->setToolTip(loc("Cerrar"));
    close->setAccessibleName(loc("Cerrar"));
    close_ = close;
    // Closing means having no tab; this button does not hide the drawer itself.
    connect(close, &QToolButton::clicked, this, [this] { tab_.set(std::nullopt); });
    header->addWidget(close);
    column_->addLayout(header);
    auto* divider = new Rule(this);
    divider->setFixedHeight(1);
    column_->addWidget(divider);

    connect(&tab_, &StateBoxSignals::changed, this, &InfoDrawer::follow);
    connect(&player_, &Player::changed, this, &InfoDrawer::follow);
    connect(sources_.nav, &AppNav::selectedAlbumChanged, this, &InfoDrawer::follow);
    // Makes the first pane. It must come after the pickers and the column are built, since
    // follow() uses them all.
    follow();
}

int InfoDrawer::dragHeight(int pressHeight, int travelUp) {
    return std::clamp(pressHeight + travelUp, kMinHeight, kMaxHeight);
}

// Leaves height_ alone, so the drawer grows back to the height the user chose once there is room
// again.
void InfoDrawer::setRoom(int height) {
    if (height == room_) return;
    room_ = height;
    applyHeight();
}

void InfoDrawer::applyHeight() {
    // The grab strip and the pickers stay, whatever the room.
    const int header = 6 + kSegmentHeight + 8 + 1;
    // The smaller of wish and room, but at least the header: a room of 0 still shows 39 px.
    const int shown = std::max(std::min(height_, room_), header);
    // A pane squeezed below its least height would show slivers of its covers.
    folded_ = shown - header < kLeastPane;
    if (pane_) pane_->setVisible(!folded_);
    if (noRoom_) noRoom_->setVisible(folded_);
    // A fixed height sets both bounds, so both are compared, and an unchanged height causes no new
    // layout.
    if (shown != maximumHeight() || shown != minimumHeight()) setFixedHeight(shown);
}

void InfoDrawer::dragTo(int height) {
    // Past the room there is, the drawer stops where it is.
    height = std::min(height, std::max(room_, kMinHeight));
    if (height == height_) return;
    height_ = height;
    applyHeight();
}

void InfoDrawer::dragEnded(int pressHeight) {
    // One write per drag, not one per step of it.
    if (height_ != pressHeight) InspectorKeys::infoDrawerHeight.write(settings_, height_);
}

// A closed drawer has no tab; its picker then stands on lyrics, as DrawerPaneChoice assumes too.
DrawerTab InfoDrawer::pickerTab() const { return tab_.value().value_or(DrawerTab::lyrics); }

// Asks whether the picker would show within the drawer, so the answer holds even while the drawer
// itself is hidden.
bool InfoDrawer::offersSource() const { return sourcePicker_->isVisibleTo(this); }

// Can be called at any number of changes: the pickers are brought up to date each time, while the
// pane is left alone if its subject is the same.
void InfoDrawer::follow() {
    DrawerPaneChoice choice{tab_.value(), sources_.nav->selectedAlbum(), player_.currentTrack(), useSelected_};
    for (auto [value, raw] : RawValues<DrawerTab>::cases) tabs_[size_t(value)]->setChecked(value == pickerTab());
    sourcePicker_->setVisible(choice.offersSource());
    // Checking one button unchecks the other, as they are auto-exclusive.
    sourceButtons_[useSelected_ ? 1 : 0]->setChecked(true);
    DrawerPane next = choice.pane(sources_.albums());
    // hasPane_ matters on the first call: a fresh shown_ is already of the lyrics kind, so a
    // lyrics choice would look unchanged and no pane would be made. An equal choice keeps the pane
    // with its state; a new track alone does not rebuild the lyrics pane.
    if (hasPane_ && next.sameAs(shown_)) return;
    shown_ = std::move(next);
    hasPane_ = true;
    // Null on the first call, which delete accepts. Later the old pane leaves the column as it is
    // destroyed, before the new one is added.
    delete pane_;
    switch (shown_.kind) {
        case DrawerPane::Kind::lyrics: pane_ = new LyricsPane(player_, sources_, this); break;
        case DrawerPane::Kind::artist: pane_ = new ArtistPane(shown_.artist, sources_, this); break;
        // The album is present here, because the choice sets this kind only together with an
        // album.
        case DrawerPane::Kind::album: pane_ = new AlbumPane(player_, *shown_.album, sources_, this); break;
        case DrawerPane::Kind::empty: pane_ = new EmptyPane(QString::fromStdString(shown_.text), this); break;
    }
    column_->addWidget(pane_, 1);
    // The new pane may arrive while the drawer is too short, so it takes over the current fold;
    // applyHeight() does not run on a change of pane.
    pane_->setVisible(!folded_);
}

}  // namespace quavel
