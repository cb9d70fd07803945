/*
 * Draws the CD unit and turns key clicks into calls on the tower model and the player. The
 * constructor lays out the tray, the glass and the keys once. From then on refresh() reads the
 * model and the player's status, has the static display() turn them into text, and hands the
 * results to the keys, the text and the tray. Tray and text keep what they were last given and
 * repaint when it changes. Whether the album picker is open is a flag in the model, which EJECT,
 * the tray and the popover share.
 */
#include "UI/Tower/CDModule.h"

#include <QPainter>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "Records/Loc.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerAlbumPicker.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerFormat.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerPopover.h"
#include "UI/Tower/TowerText.h"
#include "UI/Tower/TowerTransportButton.h"

namespace quavel {

// The disc tray: open with a disc seen edge-on, closed with a disc inside, or empty.
class CDTray : public QGraphicsItem {
public:
    enum class Look { open, loaded, empty };
    explicit CDTray(QGraphicsItem* parent) : QGraphicsItem(parent) {
        setCacheMode(DeviceCoordinateCache);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void setLook(Look look) {
        // The item is cached in device coordinates and refresh() passes a look on every run, so an
        // unchanged one returns early and keeps the cached picture.
        if (look == look_) return;
        look_ = look;
        update();
    }
    // The outer outline lies 1.15 outside the slot and its 0.7 pen adds 0.35, so paint reaches 1.5
    // beyond the slot; the margin of 2 must stay larger than that.
    QRectF boundingRect() const override { return QRectF(0, 0, 330, 38).adjusted(-2, -2, 2, 2); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF slot(0, 0, 330, 38);
        QPainterPath shape;
        shape.addRoundedRect(slot, 3, 3);
        QLinearGradient fill(0, 0, 0, 38);
        fill.setColorAt(0, Alu::grey(0.05));
        fill.setColorAt(1, Alu::grey(0.16));
        p->fillPath(shape, fill);
        const QPointF c = slot.center();
        if (look_ == Look::open) {
            p->setPen(Qt::NoPen);
            p->setBrush(Alu::grey(0.35));
            p->drawEllipse(QRectF(c.x() - 33, c.y() + 6 - 11, 66, 22));
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(Alu::grey(0.7, look_ == Look::loaded ? 0.35 : 0.25));
            p->drawRoundedRect(QRectF(0, c.y() - 6 - 0.7, 330, 1.4), 0.7, 0.7);
            if (look_ == Look::loaded)
                Silk::paint(*p, {c.x(), c.y() + 7}, QString::fromStdString(Loc::translate("DISCO DENTRO")), 6.5,
                            Alu::faded(Alu::amber(), 0.7));
        }
        // Both branches above set a brush. Left in place, it would fill the two outlines below and
        // cover what was drawn in the slot.
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(Alu::black(0.7), 1.5));
        p->drawRoundedRect(slot.adjusted(0.75, 0.75, -0.75, -0.75), 2.4, 2.4);
        p->setPen(QPen(Alu::white(0.6), 0.7));
        p->drawRoundedRect(slot.adjusted(-1.15, -1.15, 1.15, 1.15), 3.3, 3.3);
    }

private:
    Look look_ = Look::empty;
};

// The amber lines behind the CD player's glass.
class CDText : public QGraphicsItem {
public:
    explicit CDText(QGraphicsItem* parent) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
        setCacheMode(DeviceCoordinateCache);
    }
    void set(const CDModule::Display& d) {
        if (d == shown_) return;
        shown_ = d;
        update();
    }
    const CDModule::Display& shown() const { return shown_; }
    QRectF boundingRect() const override { return {0, 0, 210, 78}; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        using TowerText::Face;
        using L = CDModule::Display::Layout;
        std::vector<std::pair<QString, TowerText::Style>> lines;
        if (shown_.layout == L::noDisc) {
            lines = {{shown_.line1, {22, QFont::Bold, Face::mono}}, {shown_.line2, {9, QFont::Normal, Face::mono}}};
        } else {
            lines = {{shown_.line1, {13, QFont::Bold, Face::mono}},
                     {shown_.line2, {26, QFont::DemiBold, Face::mono}},
                     {shown_.line3, shown_.layout == L::active ? TowerText::Style{9.5, QFont::Medium, Face::mono}
                                                               : TowerText::Style{9, QFont::Medium, Face::mono}}};
        }
        // Starting at -3 cancels the gap counted after the last line. With line heights of 10, 20
        // and 10 the sum is -3 + 13 + 23 + 13 = 46, so the first line starts at (78 - 46) / 2 =
        // 16.
        double total = -3;
        for (const auto& [text, style] : lines) total += TowerText::measure("A", style).height() + 3;
        double y = (78 - total) / 2;
        for (const auto& [text, style] : lines) {
            // The height is that of a letter A in the line's style, not of the text itself, so an
            // empty line keeps its room and the others don't shift.
            const double h = TowerText::measure("A", style).height();
            TowerText::draw(*p, QRectF(12, y, 186, h), Qt::AlignLeft | Qt::AlignVCenter, text, style, Alu::amber(), true);
            y += h + 3;
        }
    }

private:
    CDModule::Display shown_{CDModule::Display::Layout::summary, {}, {}, {}};
};

CDModule::Display CDModule::display(const std::optional<std::vector<Track>>& disc, const QString& title, bool active,
                                    const CoreStatus& status) {
    using L = Display::Layout;
    // A missing disc is tested first, so `active` and the status are ignored without one.
    if (!disc) return {L::noDisc, QStringLiteral("NO DISC"),
                       QString::fromStdString(Loc::translate("Pulsa EJECT para meter un álbum")), {}};
    if (active) {
        // The status counts tracks from 0 and a missing index is taken as the first: index 4 shows
        // as TRACK 05, none as TRACK 01.
        const int position = status.index.value_or(0) + 1;
        return {L::active, QStringLiteral("TRACK %1").arg(position, 2, 10, QChar('0')),
                QString::fromStdString(TowerFormat::mmss(status.position)),
                status.source ? QString::fromStdString(TowerFormat::pcm(status.source->sampleRate, status.source->bitDepth))
                              : QString()};
    }
    double total = 0;
    for (const Track& t : *disc) total += t.duration;
    return {L::summary, QStringLiteral("%1 TRACKS").arg(disc->size()), QString::fromStdString(TowerFormat::mmss(total)),
            title.toUpper()};
}

CDModule::CDModule(TowerRig rig, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    // Two 44-wide keys, four 38-wide keys and five gaps of 7 make 275. The whole row is then 931
    // wide, and centring it between margins of 24 puts x0 at 34.5. A key added below must be added
    // here too.
    const double keyW = 44 * 2 + 38 * 4 + 7 * 5;
    const double rowW = 50 + 22 + 330 + 22 + 210 + 22 + keyW;
    const double x0 = 24 + (1000 - 48 - rowW) / 2;
    const double mid = kHeight / 2;
    const double labelH = TowerText::measure("A", Silk::style(8.5)).height();
    powerKey({x0 + 5, mid - (26 + 4 + labelH) / 2}, 40, 26);

    const double tx = x0 + 72;
    const double silkH = TowerText::measure("A", Silk::style(7.5)).height();
    const double trayTop = mid - (38 + 6 + silkH) / 2;
    tray_ = new CDTray(this);
    tray_->setPos(tx, trayTop);
    const QString cdda = QStringLiteral("COMPACT DISC DIGITAL AUDIO");
    const double w1 = TowerText::measure(cdda, Silk::style(7.5)).width();
    // The position is the centre of the text, hence half the measured width to line its left edge
    // up with the tray.
    silk(cdda, 7.5, {tx + w1 / 2, trayTop + 38 + 6 + silkH / 2});
    const QString slc = QStringLiteral("SUPER LINEAR CONVERTER");
    print(slc, 7, Alu::faded(Alu::ink(), 0.6),
          {tx + w1 + 8 + TowerText::measure(slc, Silk::style(7)).width() / 2, trayTop + 38 + 6 + silkH / 2});

    auto* glass = new TowerGlass({210, 78}, 6, &rig_.env, this);
    glass->setPos(tx + 352, mid - 39);
    text_ = new CDText(glass->content());

    // Transport keys; all but PLAY act only while the disc owns the queue.
    double kx = tx + 352 + 232;
    // Ownership is asked at the click, not when the key is built. The key actions hold their own
    // copy of this lambda because they outlive the constructor, while `place` and `plain` capture
    // locals by reference and must not leave it.
    const auto mine = [this] { return rig_.model.ownerNow() == TowerOwner::cd; };
    const auto place = [&](TowerButton* key, double width) {
        key->setPos(kx, mid - (26 + 4 + labelH) / 2);
        kx += width + 7;
        keys_.push_back(key);
    };
    place(new TowerTransportButton(TowerTransportButton::Kind::play, TowerOwner::cd, "PLAY",
                                   [this] { rig_.model.playDisc(rig_.deck); }, &rig_.env, this),
          44);
    place(new TowerTransportButton(TowerTransportButton::Kind::pause, TowerOwner::cd, "PAUSE",
                                   [this, mine] {
                                       if (mine() && rig_.player.isPlaying()) rig_.player.togglePlay();
                                   },
                                   &rig_.env, this),
          44);
    const auto plain = [&](const char* symbol, const char* label, std::function<void()> action) {
        TowerButton::Spec spec;
        spec.symbol = symbol;
        spec.label = label;
        spec.width = 38;
        spec.height = 26;
        spec.lampColor = Alu::amber();
        spec.action = std::move(action);
        place(new TowerButton(spec, &rig_.env, this), 38);
    };
    plain("stop.fill", "STOP", [this, mine] {
        if (mine()) rig_.player.stop();
    });
    plain("backward.end.fill", "PREV", [this, mine] {
        if (mine()) rig_.player.previous();
    });
    plain("forward.end.fill", "NEXT", [this, mine] {
        if (mine()) rig_.player.next();
    });
    plain("eject.fill", "EJECT", [this, mine] {
        // Playback stops only if it is the disc's; another owner's music goes on. The picker flag
        // is toggled either way, so a second press closes the picker.
        if (mine() && rig_.player.isPlaying()) rig_.player.stop();
        rig_.model.setCdPickerOpen(!rig_.model.cdPickerOpen());
    });

    if (rig_.library) {
        picker_ = new TowerAlbumPicker(*rig_.library, [this](const Album& album) {
            rig_.model.insertDisc(album.id(), rig_.deck);
        });
        // The popover reads and writes the open state through these two functions and the model.
        popover_ = std::make_unique<TowerPopover>(
            picker_, [this] { return rig_.model.cdPickerOpen(); }, [this](bool open) { rig_.model.setCdPickerOpen(open); });
    }
    follow();
}

// Defined here because the header only declares TowerPopover, and destroying the unique_ptr needs
// the complete type.
CDModule::~CDModule() = default;

// Looks the album up by its id at each call, so one that has left the library counts as no disc
// even while the model still holds its id.
std::optional<Album> CDModule::disc() const {
    const auto& id = rig_.model.cdAlbumID();
    if (!id || !rig_.library) return std::nullopt;
    for (const Album& album : rig_.library->albums())
        if (album.id() == *id) return album;
    return std::nullopt;
}

// The label must match exactly, as in "PLAY"; with no match the result is null.
TowerButton* CDModule::key(const QString& label) const {
    for (TowerButton* k : keys_)
        if (k->spec().label == label) return k;
    return nullptr;
}

TowerAlbumPicker* CDModule::picker() const { return picker_; }

const CDModule::Display& CDModule::shownDisplay() const { return text_->shown(); }

void CDModule::refresh() {
    const CoreStatus& status = rig_.player.live().status();
    const TowerOwner owner = rig_.model.ownerNow();
    // PLAY and PAUSE are the transport buttons; the cast skips the other keys, which take no state
    // here.
    for (TowerButton* k : keys_)
        if (auto* transport = qobject_cast<TowerTransportButton*>(k)) transport->refresh(owner, status.playing, status.paused);
    const auto album = disc();
    std::optional<std::vector<Track>> tracks;
    // Left empty without an album, which display() shows as NO DISC.
    if (album) tracks = rig_.model.discTracks(rig_.deck);
    const bool active = status.playing && owner == TowerOwner::cd;
    text_->set(display(tracks, album ? QString::fromStdString(album->title()) : QString(), active, status));
    // An open picker takes precedence, so the tray shows open whether or not a disc is in.
    tray_->setLook(rig_.model.cdPickerOpen() ? CDTray::Look::open : album ? CDTray::Look::loaded : CDTray::Look::empty);
    if (popover_) {
        // Must come before sync(), while the content is still hidden. Without the visibility test,
        // each refresh with the picker open would clear it under the user.
        if (rig_.model.cdPickerOpen() && !popover_->content()->isVisible()) picker_->clear();
        popover_->sync(tray_);
    }
}

}  // namespace quavel
