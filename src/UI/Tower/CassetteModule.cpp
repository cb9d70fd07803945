/*
 * Runs the tape deck: its keys and switches change the tower model or the player, and two paths
 * bring the state back to the screen. refresh() updates lamps, counter and popover, while
 * stepReels() runs on the frame ticker and moves the reels. Both reach the tape face through
 * showFace(), sharing the last reel frame and a cached label. The ticker rests once the reels have
 * come to a stop, and refresh() wakes it again. windTarget() and counter() are pure functions of
 * the status they are given.
 */
#include "UI/Tower/CassetteModule.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerPopover.h"
#include "UI/Tower/TowerRepeatButton.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerTapePicker.h"
#include "UI/Tower/TowerText.h"
#include "UI/Tower/TowerTransportButton.h"
#include "UI/Tower/TowerVU.h"

namespace quavel {

// The tape counter's four amber digits.
class CounterText : public QGraphicsItem {
public:
    explicit CounterText(QGraphicsItem* parent) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
        setCacheMode(DeviceCoordinateCache);
    }
    void set(const QString& text) {
        if (text == text_) return;
        text_ = text;
        update();
    }
    const QString& text() const { return text_; }
    QRectF boundingRect() const override { return {0, 0, 100, 40}; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        const TowerText::Style style{24, QFont::DemiBold, TowerText::Face::mono};
        // The digits glow in their own shape.
        QFont font = TowerText::font(style);
        QPainterPath digits;
        digits.addText(0, 0, font, text_);
        QTransform down;
        down.scale(0.1, 0.1);
        digits = down.map(digits);
        // Measured after the outline has been scaled to a tenth, because the shift below works in
        // the scaled units. It moves the digits' own centre to (50, 20), the middle of the item,
        // whatever the font's baseline.
        const QRectF box = digits.boundingRect();
        digits.translate(50 - box.center().x(), 20 - box.center().y());
        // Painted before the digits so that they lie on top of their glow.
        MeterPaint::glow(*p, digits, Alu::faded(Alu::amber(), 0.6), 4);
        p->setRenderHint(QPainter::Antialiasing);
        p->fillPath(digits, Alu::amber());
    }

private:
    // Matches what counter() gives for a stopped tape, so a first refresh in that state needs no
    // repaint.
    QString text_ = QStringLiteral("0000");
};

namespace {

// A lamp and its label, one click target; clicks count only while the tower is on.
class LampSwitch : public QGraphicsObject {
public:
    LampSwitch(const QString& label, const TowerEnvironment* env, std::function<bool()> powered,
               std::function<void()> click, QGraphicsItem* parent)
        : QGraphicsObject(parent), label_(label), powered_(std::move(powered)), click_(std::move(click)) {
        setAcceptedMouseButtons(Qt::LeftButton);
        lamp_ = new TowerLamp(Alu::amber(), 5.5, env, this);
        const double h = TowerText::measure("A", Silk::style(7.5)).height();
        lamp_->setPos(0, (h - 5.5) / 2);
        const double w = TowerText::measure(label, Silk::style(7.5)).width();
        (new Silk(label, 7.5, Alu::ink(), this))->setPos(5.5 + 4 + w / 2, h / 2);
        // Lamp 5.5, gap 4, then the label. The constructor of CassetteModule works out the column
        // widths with the same sum, so the two must change together.
        size_ = {5.5 + 4 + w, h};
    }
    TowerLamp* lamp() const { return lamp_; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }
    // Nothing to draw here: the lamp and the label are child items that paint themselves.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    // Asks for the power state at the click itself. clickSwitch() comes through here too, so it
    // obeys the same condition.
    void click() {
        if (powered_()) click_();
    }

protected:
    // Accepting the press is what makes the scene send the release to this item.
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override { e->accept(); }
    // The switch acts on release and only inside its bounds, so dragging off before letting go
    // cancels the click.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override {
        if (boundingRect().contains(e->pos())) click();
    }

private:
    QString label_;
    std::function<bool()> powered_;
    std::function<void()> click_;
    TowerLamp* lamp_ = nullptr;
    QSizeF size_;
};

double labelHeight(double size) { return TowerText::measure("A", Silk::style(size)).height(); }

}  // namespace

// Gives where a wind by d seconds should land, or nothing when the tape has no say over the
// player. The end is kept one second short: from 118 of 120, +8 gives 126 and lands on 119; from
// 5, -8 gives -3 and lands on 0.
std::optional<double> CassetteModule::windTarget(bool tapeOwns, const CoreStatus& status, double d) {
    if (!tapeOwns || !status.playing) return std::nullopt;
    double target = status.position + d;
    // The negated comparisons also catch NaN, which fails any ordering test. The lower bound must
    // come last: a track of 0.5 s gives -0.5 here, which the next line lifts to 0.
    if (!(target < status.duration - 1)) target = status.duration - 1;
    if (!(target >= 0)) target = 0;
    return target;
}

QString CassetteModule::counter(bool tapeOwns, const CoreStatus& status) {
    // A position that is not finite counts as 0, and the clamp comes before the conversion to int
    // so that the value fits four digits: 75.9 shows 0075, 12000 shows 9999.
    double seconds = tapeOwns && status.playing && std::isfinite(status.position) ? std::floor(status.position) : 0;
    seconds = std::clamp(seconds, 0.0, 9999.0);
    return QStringLiteral("%1").arg(int(seconds), 4, 10, QChar('0'));
}

CassetteModule::CassetteModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent)
    : TowerUnit(rig, kHeight, parent), reels_(new FrameTicker(rig.frames, this)) {
    connect(reels_, &FrameTicker::timeChanged, this, &CassetteModule::stepReels);
    const QString switchLabels[4] = {"NOISE RED.", "TYPE I", "TYPE II", "TYPE IV / METAL"};
    double switchW[4];
    for (int i = 0; i < 4; ++i) switchW[i] = 5.5 + 4 + TowerText::measure(switchLabels[i], Silk::style(7.5)).width();
    // The switches stand in two rows of two, 0 and 1 over 2 and 3, so the wider row sets the
    // width.
    const double switchesW = std::max(switchW[0] + 14 + switchW[1], switchW[2] + 14 + switchW[3]);
    // The wider of two rows: counter, switches and two meters (118 + 6 + 118 = 242), or the keys,
    // where four of 40, two of 44 and five gaps of 8 make 288.
    const double controlW = std::max(100 + 16 + switchesW + 16 + 242, 6 * 40 + 8 + 5 * 8.0);
    const double rowW = 60 + 22 + 336 + 22 + controlW;
    const double x0 = 24 + (1000 - 48 - rowW) / 2;
    const double mid = kHeight / 2;

    // Keys: POWER over EJECT.
    const double keyLabel = 4 + labelHeight(8.5);
    // Both keys, their labels and the gap of 10 are centred as one block.
    double y = mid - (26 + keyLabel + 10 + 22 + keyLabel) / 2;
    powerKey({x0 + 10, y}, 40, 26);
    TowerButton::Spec eject;
    eject.symbol = "eject.fill";
    eject.label = "EJECT";
    eject.width = 40;
    eject.height = 22;
    eject.lampColor = Alu::amber();
    eject.action = [this] {
        // Stops the player only when the tape owns the queue; the picker flag flips in any case.
        if (tapeOwns() && rig_.player.isPlaying()) rig_.player.stop();
        rig_.model.setTapePickerOpen(!rig_.model.tapePickerOpen());
    };
    auto* ejectKey = new TowerButton(eject, &rig_.env, this);
    ejectKey->setPos(x0 + 10, y + 26 + keyLabel + 10);
    keys_.push_back(ejectKey);

    // The cassette window over its name plate.
    const double wx = x0 + 82;
    // The window is 160 high with its name plate 7 below, which is where the 167 further down
    // comes from.
    const double wy = mid - (160 + 7 + labelHeight(8.5)) / 2;
    face_ = new TowerTapeFace(this);
    face_->setPos(wx, wy);
    const QString plate = QStringLiteral("QUAVEL  STEREO CASSETTE DECK");
    silk(plate, 8.5, {wx + 4 + TowerText::measure(plate, Silk::style(8.5)).width() / 2, wy + 167 + labelHeight(8.5) / 2});

    // Counter, switches and meters over the transport row.
    const double cx = wx + 336 + 22;
    const double transportH = 26 + keyLabel;
    const double topRowH = 70;
    y = mid - (topRowH + 12 + transportH) / 2;
    auto* counterGlass = new TowerGlass({100, 40}, 4, &rig_.env, this);
    counterGlass->setPos(cx, y + (topRowH - 40) / 2);
    counter_ = new CounterText(counterGlass->content());
    const double sx = cx + 116;
    const double sh = labelHeight(7.5);
    const double sy = y + (topRowH - (2 * sh + 4)) / 2;
    // In the order of switchLabels and switchLamps_: the first toggles, the other three choose a
    // tape type from 0 to 2. refresh() relies on type t having lamp t + 1.
    const std::function<void()> actions[4] = {
        [this] { rig_.model.setDolby(!rig_.model.dolby()); }, [this] { rig_.model.setTapeType(0); },
        [this] { rig_.model.setTapeType(1); }, [this] { rig_.model.setTapeType(2); }};
    for (int i = 0; i < 4; ++i) {
        auto* sw = new LampSwitch(
            switchLabels[i], &rig_.env, [this] { return rig_.model.powerOn(); }, actions[i], this);
        // Odd switches go right of their neighbour, so the second column starts after that row's
        // own first label; i / 2 is the row.
        sw->setPos(sx + (i % 2 ? switchW[i - 1] + 14 : 0), sy + (i / 2) * (sh + 4));
        switchLamps_[i] = sw->lamp();
    }
    const double mx = sx + switchesW + 16;
    for (int ch = 0; ch < 2; ++ch) {
        meters_[ch] = new TowerVU(&rig_.live.vu, ch, theme, QStringLiteral("VU"), {118, 70}, this);
        meters_[ch]->setPos(mx + ch * 124, y);
    }

    double kx = cx;
    const double ky = y + topRowH + 12;
    // Takes any graphics item because the row mixes kinds of button; refresh() and key() sort them
    // out by cast.
    const auto place = [&](QGraphicsItem* key, double width) {
        key->setPos(kx, ky);
        kx += width + 8;
        keys_.push_back(key);
    };
    TowerButton::Spec record;
    record.symbol = "circle.fill";
    record.label = "RECORD";
    record.width = 40;
    record.height = 26;
    // The lamp follows the model's record flash, which refresh() passes on. The key itself never
    // touches the player.
    record.lamp = false;
    record.lampColor = Alu::rgb(1.0, 0.23, 0.19);
    record.help = QString::fromStdString(Loc::translate("Quavel no graba: es un reproductor"));
    record.action = [this] { rig_.model.flashRecord(); };
    place(new TowerButton(record, &rig_.env, this), 40);
    place(new TowerTransportButton(TowerTransportButton::Kind::play, TowerOwner::tape, "PLAY",
                                   [this] { rig_.model.playTape(rig_.deck); }, &rig_.env, this),
          44);
    // The lambda reaches the button through `this`, since rewind_ is not yet assigned while the
    // button is being built; by the first press it is.
    rewind_ = new TowerRepeatButton("backward.fill", "REWIND", 40, 26, [this] { wind(-8, rewind_->repeating()); },
                                    &rig_.env, this);
    place(rewind_, 40);
    fastForward_ = new TowerRepeatButton("forward.fill", "FAST FWD", 40, 26,
                                         [this] { wind(+8, fastForward_->repeating()); }, &rig_.env, this);
    place(fastForward_, 40);
    TowerButton::Spec stop;
    stop.symbol = "stop.fill";
    stop.label = "STOP";
    stop.width = 40;
    stop.height = 26;
    stop.lampColor = Alu::amber();
    stop.action = [this] {
        if (tapeOwns()) rig_.player.stop();
    };
    place(new TowerButton(stop, &rig_.env, this), 40);
    place(new TowerTransportButton(TowerTransportButton::Kind::pause, TowerOwner::tape, "PAUSE",
                                   [this] {
                                       if (tapeOwns() && rig_.player.isPlaying()) rig_.player.togglePlay();
                                   },
                                   &rig_.env, this),
          44);

    if (rig_.playlists) {
        picker_ = new TowerTapePicker(*rig_.playlists, [this](const Playlist& playlist) {
            rig_.model.insertTape(playlist.id, rig_.deck);
        });
        popover_ = std::make_unique<TowerPopover>(
            picker_, [this] { return rig_.model.tapePickerOpen(); },
            [this](bool open) { rig_.model.setTapePickerOpen(open); });
    }
    follow();
}

CassetteModule::~CassetteModule() { stopReels(); }

bool CassetteModule::tapeOwns() const { return rig_.model.ownerNow() == TowerOwner::tape; }

void CassetteModule::skip(double seconds) { wind(seconds, false); }

// Held keys call this repeatedly, perhaps before the status shows the last seek. A repeat
// therefore counts on from the previous target: held from 60, fast forward asks for 68, then 76,
// even if the status still says 60.
void CassetteModule::wind(double seconds, bool repeat) {
    // A copy, not a reference, because the position may be overwritten below.
    CoreStatus status = rig_.player.live().status();
    if (repeat && lastWind_) status.position = *lastWind_;
    // A refused wind clears the stored target as well, so the next repeat starts from the reported
    // position again.
    lastWind_ = windTarget(tapeOwns(), status, seconds);
    if (lastWind_) rig_.player.seek(*lastWind_);
}

void CassetteModule::setTheme(VUTheme theme) {
    for (TowerVU* vu : meters_) vu->setTheme(theme);
}

void CassetteModule::startReels() { reels_->start(); }

void CassetteModule::stopReels() { reels_->stop(); }

bool CassetteModule::reelsRunning() const { return reels_->started(); }

bool CassetteModule::reelsOnClock() const { return reels_->running(); }

void CassetteModule::stepReels(double now) {
    const CoreStatus& status = rig_.player.live().status();
    const bool owns = tapeOwns();
    const bool running = owns && status.playing && !status.paused;
    // When another source owns the queue its position must not turn these reels, so the motion
    // gets a stopped tape at 0 with no track.
    lastFrame_ = owns ? motion_.frame(now, status.position, status.duration, running, status.trackID)
                      : motion_.frame(now, 0, 1, false, std::nullopt);
    showFace(lastFrame_);
    // Not playing is not enough to rest: the reels may still be slowing down, and resting the
    // ticker then would freeze them halfway. The speed is read after frame() has updated it.
    if (!running && motion_.speed() == 0) reels_->rest();
}

void CassetteModule::showFace(const ReelMotion::Frame& f) {
    const bool owns = tapeOwns();
    const CoreStatus& status = rig_.player.live().status();
    // Holds what the label texts depend on, so they are rebuilt on a change rather than at each
    // frame. Anything new that affects the label must join the key, or the old text stays; the
    // language is here for the translated "Cara A".
    LabelKey key{rig_.model.tapeListID(), rig_.playlists ? rig_.playlists->revision() : 0, owns, status.index,
                 status.trackID, Loc::language()};
    if (labelKey_ != key) {
        labelKey_ = key;
        ++labelBuilds_;
        std::optional<Playlist> list;
        if (rig_.model.tapeListID() && rig_.playlists) list = rig_.playlists->list(*rig_.model.tapeListID());
        const auto track = rig_.player.currentTrack();
        if (owns && track) {
            labelArtist_ = QString::fromStdString(track->displayArtist());
            labelTitle_ = QString::fromStdString(track->displayTitle());
        } else {
            labelArtist_ = list ? QString::fromStdString(list->name) : QString();
            labelTitle_ = QString::fromStdString(Loc::translate("Cara A"));
        }
        // Depends on the list being found, not on its id: if the id leads to no list, the deck
        // shows as unloaded.
        labelLoaded_ = list.has_value();
    }
    TowerTapeFace::Inputs in;
    in.artist = labelArtist_;
    in.title = labelTitle_;
    in.leftAngle = f.leftAngle;
    in.rightAngle = f.rightAngle;
    in.leftFraction = f.leftFraction;
    in.loaded = labelLoaded_;
    face_->setInputs(in);
}

TowerButton* CassetteModule::key(const QString& label) const {
    // Items that are not a TowerButton are passed over; the result is null when no label matches.
    for (QGraphicsItem* item : keys_)
        if (auto* k = dynamic_cast<TowerButton*>(item); k && k->spec().label == label) return k;
    return nullptr;
}

QString CassetteModule::shownCounter() const { return counter_->text(); }

// i must be 0 to 3, in the order of switchLabels. The switch is found as the parent of its lamp,
// since only the lamps are kept.
void CassetteModule::clickSwitch(int i) {
    if (auto* sw = dynamic_cast<LampSwitch*>(switchLamps_[size_t(i)]->parentItem())) sw->click();
}

void CassetteModule::refresh() {
    const CoreStatus& status = rig_.player.live().status();
    const TowerOwner owner = rig_.model.ownerNow();
    for (QGraphicsItem* item : keys_)
        if (auto* t = dynamic_cast<TowerTransportButton*>(item)) t->refresh(owner, status.playing, status.paused);
    if (TowerButton* rec = key("RECORD")) rec->setLamp(rig_.model.recFlash());
    counter_->set(counter(owner == TowerOwner::tape, status));
    switchLamps_[0]->setOn(rig_.model.dolby());
    for (int t = 0; t < 3; ++t) switchLamps_[size_t(t + 1)]->setOn(rig_.model.tapeType() == t);
    // While the ticker runs, stepReels() draws the face. Otherwise it is drawn here with the last
    // angles, so that a new tape or title still appears. The test must precede wake(), which may
    // change the answer.
    if (!reels_->running()) showFace(lastFrame_);
    reels_->wake();
    if (popover_) {
        // Reloads the list once per opening, while the content is still hidden and before sync()
        // acts on the flag.
        if (rig_.model.tapePickerOpen() && !popover_->content()->isVisible()) picker_->reload();
        popover_->sync(face_);
    }
}

}  // namespace quavel
