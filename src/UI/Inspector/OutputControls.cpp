/*
 * Mirrors the state of the player and of network discovery in three groups of cards and two
 * switches. Every change signal from either one runs refresh, which derives the fields afresh and
 * lets fill update or remake the cards. Clicks go the other way: a card or switch only calls the
 * player, and the display catches up with the next change signal. Cards are tied to devices by key
 * alone, so their actions hold no device data that could go stale.
 */
#include "UI/Inspector/OutputControls.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Network/NetworkDiscovery.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Inspector/InspectorKeys.h"
#include "UI/Inspector/OutputSection.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {

QString loc(const char* key, const std::vector<std::string>& args = {}) {
    return QString::fromStdString(Loc::translate(key, args));
}

// The small spinner of a header while something is under way (drawn still: the
// header shows it only for the seconds a connection takes).
class SmallSpinner : public QWidget {
public:
    // The arc's 12 point box leaves 1 point on each side, just enough for half of the 2 point pen.
    explicit SmallSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(HomeStyle::muted(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
        // starts at twelve and sweeps 270 degrees, leaving the upper right quarter open.
        p.drawArc(QRectF(1, 1, 12, 12), 90 * 16, 270 * 16);
    }
};

// An on/off switch in the page kit's copper.
class CopperSwitch : public QAbstractButton {
public:
    CopperSwitch(const QString& title, const QString& detail, QWidget* parent)
        : QAbstractButton(parent), detail_(detail) {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {260, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont titleFont = Fonts::text(13), detailFont = Fonts::text(11);
        const QFontMetricsF tm(titleFont), dm(detailFont);
        const double knob = 16;
        // The track is held against the right edge and the texts get what remains, less a 10 point
        // gap. At the hinted width of 260 it starts at 228, so each text is cut with an ellipsis
        // beyond 218 points.
        const QRectF track(width() - 32, height() / 2.0 - 9, 32, 18);
        const double textW = track.left() - 10;
        // Centres the two lines as one block, with 1 point between them.
        const double top = (height() - tm.height() - 1 - dm.height()) / 2;
        p.setFont(titleFont);
        p.setPen(HomeStyle::fg());
        p.drawText(QPointF(0, top + tm.ascent()), tm.elidedText(text(), Qt::ElideRight, textW));
        p.setFont(detailFont);
        p.setPen(HomeStyle::muted());
        p.drawText(QPointF(0, top + tm.height() + 1 + dm.ascent()), dm.elidedText(detail_, Qt::ElideRight, textW));
        QPainterPath t;
        t.addRoundedRect(track, 9, 9);
        p.fillPath(t, isChecked() ? HomeStyle::copper() : QColor::fromRgbF(1, 1, 1, 0.14f));
        // The knob keeps a 1 point margin at either end: in a track 32 wide it sits 1 point from
        // the left edge when off and 15 when on.
        const double x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
        FocusRing::paint(p, *this);
    }

private:
    QString detail_;
};

// A device that reports no maximum rate shows its transport alone, rather than a rate of zero.
std::string localDetail(const AudioDevice& d) {
    std::string text = d.transport;
    if (d.maxRate() > 0) text += Loc::translate(" · hasta %@", {FormatText::kHz(d.maxRate())});
    return text;
}

}  // namespace

// settings_ and discovery_ are bound from sources_, not from the parameter, which has already been
// moved from. This relies on sources_ being declared before them in the class.
OutputControls::OutputControls(Player& player, Sources sources, QWidget* parent)
    : QWidget(parent),
      player_(player),
      sources_(std::move(sources)),
      settings_(sources_.settings ? *sources_.settings : Settings::shared()),
      discovery_(sources_.discovery ? *sources_.discovery : NetworkDiscovery::shared()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    local_ = new OutputSection(loc("En este equipo"), InspectorKeys::localOutputsOpen, settings_, this);
    network_ = new OutputSection(loc("En tu red"), InspectorKeys::networkOutputsOpen, settings_, this);
    airPlay_ = new OutputSection(QStringLiteral("AirPlay 2"), InspectorKeys::airPlayOutputsOpen, settings_, this);
    column->addWidget(local_);
    column->addWidget(network_);
    column->addWidget(airPlay_);

    auto* empty = new QLabel(loc("No hay equipos UPnP/DLNA ni Chromecast a la vista."), network_->contentWidget());
    empty->setWordWrap(true);
    empty->setFont(Fonts::text(12));
    empty->setStyleSheet(QStringLiteral("color: %1").arg(HomeStyle::muted().name()));
    network_->content()->addWidget(empty);
    // Stays in the group for good, ahead of any cards; refresh only shows or hides it.
    emptyNetwork_ = empty;

    // The options box.
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("outputOptions"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#outputOptions { background: rgba(255,255,255,8); border: 1px solid rgba(255,255,255,20);"
                                      " border-radius: 14px; }"));
    auto* options = new QVBoxLayout(box);
    options->setContentsMargins(14, 14, 14, 14);
    options->setSpacing(10);
    options->addWidget(new Eyebrow(loc("Opciones de salida"), box));
    exclusive_ = new CopperSwitch(loc("Modo exclusivo (Hog)"), loc("Solo Quavel usa el dispositivo"), box);
    autoRate_ = new CopperSwitch(loc("Frecuencia automática"), loc("El DAC sigue la frecuencia de cada archivo"), box);
    options->addWidget(exclusive_);
    options->addWidget(autoRate_);
    column->addWidget(box);
    // clicked comes only from the user, while setChecked does not emit it. That lets refresh
    // correct the switches without sending the value back to the player.
    connect(exclusive_, &QAbstractButton::clicked, this, [this](bool on) { player_.setExclusive(on); });
    connect(autoRate_, &QAbstractButton::clicked, this, [this](bool on) { player_.setAutoRate(on); });

    connect(&player_, &Player::changed, this, &OutputControls::refresh);
    connect(&discovery_, &NetworkDiscovery::changed, this, &OutputControls::refresh);
    refresh();
}

// The player can still name a local device while the music plays elsewhere, so no local card is
// marked active as long as there is a renderer or a network device.
std::vector<DeviceCardFields> OutputControls::localCards() const {
    const bool external = player_.renderer() || player_.networkDevice();
    std::vector<DeviceCardFields> out;
    for (const AudioDevice& d : player_.devices())
        out.push_back({d.uid, d.name, localDetail(d), d.name + " " + d.manufacturer, d.transport,
                       !external && player_.deviceUID() == d.uid, false, true});
    return out;
}

std::vector<DeviceCardFields> OutputControls::networkCards() const {
    std::vector<DeviceCardFields> out;
    for (const NetworkDevice& d : discovery_.devices()) {
        std::string detail = d.transportName();
        if (!d.model.empty()) detail += " · " + d.model;
        const bool active = player_.networkDevice() && player_.networkDevice()->id == d.id;
        // The last flag turns false on every network card while a connection is being made,
        // whereas local and AirPlay cards keep it true.
        out.push_back({d.id, d.name, detail, d.name + " " + d.model, "", active, false, !player_.connectingNetwork()});
    }
    return out;
}

DeviceCardFields OutputControls::airPlayCard() const {
    const bool on = player_.onAirPlay();
    return {"airplay",
            on ? Loc::translate("Sonando por AirPlay") : Loc::translate("Altavoces AirPlay"),
            Loc::translate("Uno o varios a la vez · calidad CD"),
            "airplay",
            "",
            on,
            false,
            true};
}

// Searches the local, network and AirPlay cards in that order and returns the first match, so a
// key shared between groups would give the earlier one.
DeviceCard* OutputControls::card(const std::string& key) const {
    for (const auto* list : {&localCards_, &networkCards_, &airPlayCards_})
        for (DeviceCard* c : *list)
            if (c->fields().key == key) return c;
    return nullptr;
}

// Keeps the widgets when the keys are the same and in the same order, and only passes them new
// fields. Any device added, removed or moved remakes the whole group: going from A, B to B, A
// deletes both cards and builds two new ones. A kept card also keeps its first action, so an
// action may depend only on the key, not on fields that can change.
void OutputControls::fill(OutputSection* section, std::vector<DeviceCard*>& cards,
                          const std::vector<DeviceCardFields>& fields,
                          const std::function<std::function<void()>(const DeviceCardFields&)>& action) {
    bool same = cards.size() == fields.size();
    for (size_t i = 0; same && i < fields.size(); ++i) same = cards[i]->fields().key == fields[i].key;
    if (same) {
        for (size_t i = 0; i < fields.size(); ++i) cards[i]->setFields(fields[i]);
        return;
    }
    for (DeviceCard* c : cards) delete c;
    cards.clear();
    for (const DeviceCardFields& f : fields) {
        auto* c = new DeviceCard(f, action(f), section->contentWidget());
        section->content()->addWidget(c);
        cards.push_back(c);
    }
}

// Safe to call at any time after construction, since it reads everything anew and remembers only
// which header accessories are in place.
void OutputControls::refresh() {
    const bool external = player_.renderer() || player_.networkDevice();
    local_->setCount(int(player_.devices().size()));
    std::optional<std::string> localName;
    if (!external)
        if (auto d = player_.currentDevice()) localName = d->name;
    local_->setActiveName(localName);
    // Compared with the last state so that the spinner is made or removed only when the connection
    // starts or ends.
    if (player_.connectingNetwork() != localBusy_) {
        localBusy_ = player_.connectingNetwork();
        local_->setAccessory(localBusy_ ? new SmallSpinner(local_) : nullptr);
    }
    fill(local_, localCards_, localCards(), [this](const DeviceCardFields& f) {
        return [this, uid = f.key] { chooseLocal(uid); };
    });

    network_->setCount(int(discovery_.devices().size()));
    network_->setActiveName(player_.networkDevice() ? std::optional(player_.networkDevice()->name) : std::nullopt);
    // searching_ starts out false, so with discovery idle the first refresh would see no change;
    // the missing button is what gets it created then.
    if (discovery_.searching() != searching_ || !network_->findChild<QToolButton*>()) {
        searching_ = discovery_.searching();
        if (searching_) {
            network_->setAccessory(new SmallSpinner(network_));
        } else {
            auto* again = new QToolButton(network_);
            again->setAutoRaise(true);
            again->setIcon(Symbols::icon("arrow.clockwise", HomeStyle::copper(), 14));
            again->setToolTip(loc("Buscar de nuevo"));
            again->setAccessibleName(loc("Buscar de nuevo"));
            connect(again, &QToolButton::clicked, this, [this] { discovery_.refresh(); });
            network_->setAccessory(again);
        }
    }
    // The text waits until the search is over, because an empty list during a search does not yet
    // mean that there is nothing to find.
    emptyNetwork_->setVisible(discovery_.devices().empty() && !discovery_.searching());
    fill(network_, networkCards_, networkCards(), [this](const DeviceCardFields& f) {
        return [this, id = f.key] { chooseNetwork(id); };
    });

    // This group consists of a single card with a fixed key, so after the first refresh fill just
    // updates it in place.
    airPlay_->setCount(1);
    airPlay_->setActiveName(player_.onAirPlay() ? std::optional<std::string>("AirPlay") : std::nullopt);
    fill(airPlay_, airPlayCards_, {airPlayCard()}, [this](const DeviceCardFields&) {
        return [this] { chooseAirPlay(); };
    });

    if (exclusive_->isChecked() != player_.exclusive()) exclusive_->setChecked(player_.exclusive());
    if (autoRate_->isChecked() != player_.autoRate()) autoRate_->setChecked(player_.autoRate());
}

void OutputControls::chooseLocal(const std::string& uid) {
    // Playback outside the computer is ended before the device is set; the same call serves a
    // renderer and a network device.
    if (player_.renderer() || player_.networkDevice()) player_.stopAirPlay();
    player_.setDeviceUID(uid);
}

// The card remembers only the id, so the device is looked up again at the click. If it has left
// the network since the card was made, nothing happens.
void OutputControls::chooseNetwork(const std::string& id) {
    for (const NetworkDevice& d : discovery_.devices())
        if (d.id == id) {
            player_.startNetwork(d);
            return;
        }
}

// The window opens on every click, including when AirPlay is already on; only the start is skipped
// then. The callback is optional.
void OutputControls::chooseAirPlay() {
    if (!player_.onAirPlay()) player_.startAirPlay();
    if (sources_.openWindow) sources_.openWindow("airplay");
}

}  // namespace quavel
