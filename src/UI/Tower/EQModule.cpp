/*
 * Builds the equaliser unit and keeps its display, keys and faders in step with one stored tone.
 * Keys and faders hold no settings of their own: their callbacks edit the tone through the deck or
 * change the model, and refresh() reads both back into every part. Spectrum and curve share the
 * same glass, and the display mode decides which one is visible. Spectrum levels take a shorter
 * path, going straight from the visuals' change signal to refreshSpectrum() without a full
 * refresh.
 */
#include "UI/Tower/EQModule.h"

#include <QPainter>

#include "Player/Tower/TowerModel.h"
#include "Player/Tower/TowerPreset.h"
#include "Records/Loc.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/AmberEQCurve.h"
#include "UI/Tower/AmberSpectrum.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerFader.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerText.h"

namespace quavel {

// The display's header line: title at the left, then preset, flash and EQ OFF at the right.
class EQHeader : public QGraphicsItem {
public:
    EQHeader(double width, QGraphicsItem* parent) : QGraphicsItem(parent), width_(width) {
        setAcceptedMouseButtons(Qt::NoButton);
        // The cached picture is redrawn only after update(), which set() calls when the content
        // differs.
        setCacheMode(DeviceCoordinateCache);
        setZValue(2);
    }
    void set(const EQModule::Header& h) {
        if (h == header_) return;
        header_ = h;
        update();
    }
    const EQModule::Header& header() const { return header_; }
    QRectF boundingRect() const override { return {0, 0, width_, 16}; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        using TowerText::Face;
        const double mid = 8;
        TowerText::draw(*p, QRectF(0, 0, width_, 16), Qt::AlignLeft | Qt::AlignVCenter, header_.title,
                        {7.5, QFont::DemiBold, Face::mono}, Alu::faded(Alu::amber(), 0.55));
        // The optional parts, right-aligned in their order.
        struct Part {
            QString text;
            TowerText::Style style;
            QColor color;
        };
        std::vector<Part> parts;
        if (!header_.preset.isEmpty())
            parts.push_back({header_.preset, {9, QFont::DemiBold, Face::mono}, Alu::faded(Alu::amber(), 0.8)});
        if (!header_.flash.isEmpty()) parts.push_back({header_.flash, {10, QFont::Bold, Face::mono}, Alu::amber()});
        if (header_.eqOff) parts.push_back({"EQ OFF", {9, QFont::Bold, Face::mono}, Alu::amberHot()});
        double x = width_;
        // Walks backwards from the right edge so that the last part ends flush with it. With a
        // width of 700, an "EQ OFF" 40 wide is centred at 680, x drops to 652, and a preset name
        // 50 wide is centred at 627.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            const double w = TowerText::measure(it->text, it->style).width();
            TowerText::drawCentered(*p, {x - w / 2, mid}, it->text, it->style, it->color);
            x -= w + 8;
        }
    }

private:
    double width_;
    EQModule::Header header_;
};

namespace {

double labelHeight(double size) { return TowerText::measure("A", Silk::style(size)).height(); }

// Indexed by band, like the faders and the tone's gain lists.
const char* const kBandLabels[10] = {"31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};

}  // namespace

// An index outside the list and a gain that is NaN or infinite both read as 0, so a fader always
// gets a usable number.
double EQModule::bandGain(const std::vector<double>& gains, int band) {
    return band >= 0 && band < int(gains.size()) && std::isfinite(gains[band]) ? gains[band] : 0.0;
}

// Works on its own copy of the tone and returns it. Channel 0 is left, anything else right; band
// must be 0 to 9, as it isn't checked. With empty lists, band 3, v 6 and link on, both channels
// come back with ten entries, 6 at index 3 and 0 elsewhere.
TowerTone EQModule::withBand(TowerTone tone, int channel, int band, double v, bool link) {
    // A stored tone with short lists is read as flat beyond its end; writing makes it whole.
    tone.left.resize(10, 0.0);
    tone.right.resize(10, 0.0);
    (channel == 0 ? tone.left : tone.right)[band] = v;
    if (link) (channel == 0 ? tone.right : tone.left)[band] = v;
    return tone;
}

EQModule::Header EQModule::header(const TowerTone& tone, TowerEQDisplay display,
                                  const std::optional<std::string>& flash) {
    Header h;
    h.title = display == TowerEQDisplay::spectrum ? QStringLiteral("SPECTRUM ANALYZER") : QStringLiteral("EQ RESPONSE");
    if (!flash || flash->empty()) {
        // A flash message takes the place of the preset name, so the two are never shown together.
        // A match with preset 0 also shows no name.
        if (const auto match = TowerPreset::matching(tone); match && *match != 0)
            h.preset = QString::fromStdString(TowerPreset::all()[*match].name());
    } else {
        h.flash = QString::fromStdString(*flash);
    }
    h.eqOff = !tone.eqOn;
    return h;
}

EQModule::EQModule(TowerRig rig, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    // Display and keys in the first row, the two banks in the second.
    const double keyBlock = 22 + 4 + labelHeight(8.5);
    const double keysH = 4 * keyBlock + 3 * 3;
    // Either the glass or the four key rows can be the taller, depending on the font. With a label
    // height of 10 the keys need 153 and set the row.
    const double row1H = std::max(138.0, keysH);
    const double faderBlock = 106 + 3 + labelHeight(7.5);
    const double bankH = faderBlock + 3 + labelHeight(8.5);
    // Centres both rows in the height left after the margins. With label heights of 10 and 9 for
    // the two sizes, the rows take 153 + 10 + 131 = 294 of 306, so top is 22.
    const double top = 16 + (kHeight - 24 - (row1H + 10 + bankH)) / 2;
    const double row1X = (1000 - (770 + 18 + 90)) / 2;

    glass_ = new TowerGlass({770, 138}, 6, &rig_.env, this);
    glass_->setPos(row1X, top);
    spectrum_ = new AmberSpectrum({770, 138}, 22, rig_.model.peaksOn(), true, glass_->content());
    curve_ = new AmberEQCurve({770, 138}, glass_->content());
    // The header's right-hand parts end clear of the curve's "L R" legend.
    const double headerRight = std::min(770.0 - 32, AmberEQCurve::legendRect({770, 138}).left() - 8);
    // headerRight is a position on the glass, while the item wants a width, so its own start at 32
    // is taken off.
    header_ = new EQHeader(headerRight - 32, glass_->content());
    header_->setPos(32, 5);
    // Levels change far more often than settings, so they bypass refresh().
    connect(&rig_.live.visuals, &VisualsModel::changed, this, &EQModule::refreshSpectrum);

    struct KeyDef {
        const char* face;
        const char* symbol;
        const char* label;
        bool lamp;
        const char* help;
        std::function<void()> tap;
        std::function<void()> hold;
    };
    // The key callbacks capture these references and run long after the constructor, so the model
    // and the deck must outlive the unit.
    TowerModel& m = rig_.model;
    TowerDeck& deck = rig_.deck;
    // The order gives the place: even entries go to the left column, odd ones to the right, and
    // each pair makes a row. LINK, entry 5, lands in the right column of the third row.
    const KeyDef defs[8] = {
        {"EQ", "", "ON / OFF", true, "", [&deck] { editTowerTone(deck, [](TowerTone& t) { t.eqOn = !t.eqOn; }); }, {}},
        {"PK", "", "SPECTRUM", true, "Marcas de pico del analizador",
         [&m] {
             m.setPeaksOn(!m.peaksOn());
             // Peak marks belong to the spectrum, so this key also leaves the curve display.
             m.setEqDisplay(TowerEQDisplay::spectrum);
         },
         {}},
        {"DISP", "", "DISPLAY", true, "Alterna analizador y curva del ecualizador",
         [&m] {
             m.setEqDisplay(m.eqDisplay() == TowerEQDisplay::spectrum ? TowerEQDisplay::curve
                                                                      : TowerEQDisplay::spectrum);
         },
         {}},
        {"MEM", "", "MEMORY", false, "Pulsa: siguiente memoria · Mantén pulsado: guardar la curva actual",
         [&m, &deck] { m.recallNextMemory(deck); }, [&m, &deck] { m.storeMemory(deck); }},
        {"FLAT", "", "FLAT", false, "", [&m, &deck] { m.flat(deck); }, {}},
        {"LINK", "", "L = R", true, "Mueve los dos canales a la vez", [&m] { m.setLinkChannels(!m.linkChannels()); },
         {}},
        {"", "chevron.left", "PRESET", false, "Preset anterior (Rock, Pop, Jazz…)",
         [&m, &deck] { m.stepPreset(-1, deck); }, {}},
        {"", "chevron.right", "PRESET", false, "Preset siguiente (Rock, Pop, Jazz…)",
         [&m, &deck] { m.stepPreset(+1, deck); }, {}},
    };
    // Each key column is as wide as its widest key or label.
    double colW[2] = {42, 42};
    for (int i = 0; i < 8; ++i)
        colW[i % 2] = std::max(colW[i % 2], TowerText::measure(defs[i].label, Silk::style(8.5)).width() + 2);
    // Centres the two columns, with 6 between them, in the strip of 90 that starts 18 right of the
    // glass.
    const double keysX = row1X + 770 + 18 + (90 - (colW[0] + 6 + colW[1])) / 2;
    const double keysTop = top + (row1H - keysH) / 2;
    for (int i = 0; i < 8; ++i) {
        TowerButton::Spec spec;
        spec.text = defs[i].face;
        spec.symbol = defs[i].symbol;
        spec.label = defs[i].label;
        spec.width = 42;
        spec.height = 22;
        // Marks the lamp as present but dark; refresh() sets the real state of these four keys.
        if (defs[i].lamp) spec.lamp = false;
        spec.lampColor = Alu::amber();
        // Keys without a help text skip the translation.
        if (*defs[i].help) spec.help = QString::fromStdString(Loc::translate(defs[i].help));
        spec.action = defs[i].tap;
        spec.longPress = defs[i].hold;
        auto* key = new TowerButton(spec, &rig_.env, this);
        const double colX = keysX + (i % 2) * (colW[0] + 6);
        key->setPos(colX + (colW[i % 2] - 42) / 2, keysTop + (i / 2) * (keyBlock + 3));
        keys_.push_back(key);
    }

    // Fader banks: a scale, ten faders 40 apart and the title.
    const double bankW = 24 + 2 + 10 * 40 + 9 * 2;
    const double bankY = top + row1H + 10;
    for (int ch = 0; ch < 2; ++ch) {
        const double bx = (1000 - (2 * bankW + 26)) / 2 + ch * (bankW + 26);
        const double s7 = labelHeight(7);
        // Ends each scale text at bx + 24, just left of the faders.
        const auto right = [&](const QString& text, double cy) {
            silk(text, 7, {bx + 24 - TowerText::measure(text, Silk::style(7)).width() / 2, cy});
        };
        right("+12", bankY + s7 / 2);
        right("0", bankY + 53);
        right(QStringLiteral("\u221212"), bankY + 106 - s7 / 2);
        for (int i = 0; i < 10; ++i) {
            // Centre of a fader slot 40 wide with a gap of 2, so centres are 42 apart, from bx +
            // 46 to bx + 424.
            const double cx = bx + 26 + i * 42 + 20;
            auto* fader = new TowerFader(
                {[this, ch, i] {
                     const TowerTone t = towerTone(rig_.deck);
                     return bandGain(ch == 0 ? t.left : t.right, i);
                 },
                 [this, ch, i](double v) {
                     // Read at each move, so pressing LINK takes effect with the next fader step.
                     const bool link = rig_.model.linkChannels();
                     editTowerTone(rig_.deck, [&](TowerTone& t) { t = withBand(t, ch, i, v, link); });
                 }},
                12, 106, &rig_.env, this);
            fader->setPos(cx - TowerFader::kWidth / 2, bankY);
            silk(kBandLabels[i], 7.5, {cx, bankY + 106 + 3 + labelHeight(7.5) / 2});
            faders_[ch][i] = fader;
        }
        silk(ch == 0 ? "LEFT CHANNEL" : "RIGHT CHANNEL", 8.5,
             {bx + bankW / 2, bankY + faderBlock + 3 + labelHeight(8.5) / 2});
    }
    // Comes last because refresh() uses the keys, faders and display items unchecked.
    follow();
}

// Finds a key by its face text or, for the preset arrows, by its symbol name. Unknown names give
// null, so the names refresh() looks up must match the key table exactly.
TowerButton* EQModule::key(const QString& face) const {
    for (TowerButton* k : keys_)
        if (k->spec().text == face || k->spec().symbol == face) return k;
    return nullptr;
}

bool EQModule::showsCurve() const { return curve_->isVisible(); }

QRectF EQModule::headerRect() const { return header_->mapRectToParent(header_->boundingRect()); }

EQModule::Header EQModule::shownHeader() const { return header_->header(); }

void EQModule::refreshSpectrum() {
    // Levels that arrive while the curve is showing are dropped; the next change after switching
    // back fills the spectrum again.
    if (spectrum_->isVisible()) spectrum_->setLevels(rig_.live.visuals.levels(), rig_.live.visuals.peaks());
}

void EQModule::refresh() {
    const TowerTone tone = towerTone(rig_.deck);
    const bool curve = rig_.model.eqDisplay() == TowerEQDisplay::curve;
    spectrum_->setVisible(!curve);
    curve_->setVisible(curve);
    spectrum_->setShowPeaks(rig_.model.peaksOn());
    // The hidden curve may hold an old tone; this runs on the same refresh that shows it, so it
    // catches up then.
    if (curve) curve_->setTone(tone);
    header_->set(header(tone, rig_.model.eqDisplay(), rig_.model.memoryFlash()));
    key("EQ")->setLamp(tone.eqOn);
    key("PK")->setLamp(rig_.model.peaksOn());
    key("DISP")->setLamp(curve);
    key("LINK")->setLamp(rig_.model.linkChannels());
    // All twenty are synced, since a linked move, a preset or a recalled memory changes bands
    // whose faders weren't touched.
    for (auto& bank : faders_)
        for (TowerFader* f : bank) f->sync();
}

}  // namespace quavel
