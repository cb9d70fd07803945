/*
 * Draws the converter unit and turns the state of the player into what its glass, lamps and knob
 * show. The constructor lays the parts out in one centred row. After that, refresh() is the one
 * place where the display changes: it reads the live status, passes it through the static text and
 * flag functions and hands the results to the glass text and the connection lamps. The knob works
 * the other way too, since turning it sets the output device of the player. Its number of steps is
 * fixed when it is made, so refresh() first lets buildKnob() replace it if the device count has
 * changed.
 */
#include "UI/Tower/DACModule.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Player/Tower/TowerModel.h"
#include "Records/FormatText.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerText.h"

namespace quavel {

// The three lines behind the converter's glass.
class DACText : public QGraphicsItem {
public:
    // The flags stand in the order of DACModule::flags(), which is also the order of the labels in
    // paint(); change all three together. The comparison lets set() skip equal content.
    struct Lines {
        QString main, output;
        std::array<bool, 5> flags{};
        bool operator==(const Lines&) const = default;
    };
    DACText(QSizeF size, QGraphicsItem* parent) : QGraphicsItem(parent), size_(size) {
        setAcceptedMouseButtons(Qt::NoButton);
        // The item is kept as a picture, so new content appears only after update().
        setCacheMode(DeviceCoordinateCache);
    }
    void set(const Lines& lines) {
        // Every refresh comes through here, so equal lines must leave the cached picture alone or
        // the text would be drawn again for nothing.
        if (lines == lines_) return;
        lines_ = lines;
        update();
    }
    const Lines& lines() const { return lines_; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        using TowerText::Face;
        p->setRenderHint(QPainter::Antialiasing);
        const double w = size_.width() - 28;
        // The main line shrinks down to 60 % before it is cut.
        TowerText::Style main{25, QFont::Bold, Face::mono};
        const double full = TowerText::measure(lines_.main, main).width();
        // On the 470 wide glass w is 442: a line measuring 500 gets size 22.1, one measuring 900
        // would get 12.3 and is held at 15. This has to precede the heights below, which use the
        // final size.
        if (full > w) main.size = std::max(25 * 0.6, 25 * w / full);
        const TowerText::Style out{9.5, QFont::Normal, Face::mono};
        const TowerText::Style flag{8.5, QFont::DemiBold, Face::mono};
        const double h1 = TowerText::measure("A", main).height(), h2 = TowerText::measure("A", out).height(),
                     h3 = TowerText::measure("A", flag).height();
        // Centres the block of three lines and two gaps of 4, so a shrunken main line moves the
        // other two as well.
        double y = (size_.height() - (h1 + 4 + h2 + 4 + h3)) / 2;
        TowerText::draw(*p, QRectF(14, y, w, h1), Qt::AlignLeft | Qt::AlignVCenter, lines_.main, main, Alu::glassText(),
                        true);
        y += h1 + 4;
        TowerText::draw(*p, QRectF(14, y, w, h2), Qt::AlignLeft | Qt::AlignVCenter, lines_.output, out,
                        Alu::faded(Alu::glassText(), 0.55), true);
        y += h2 + 4;
        static const char* const labels[5] = {"PCM", "DSD", "FLAC", "ALAC", "BIT PERFECT"};
        double x = 14;
        for (int i = 0; i < 5; ++i) {
            const bool on = lines_.flags[i];
            QPainterPath dot;
            dot.addEllipse(QRectF(x, y + h3 / 2 - 2.5, 5, 5));
            // The glow goes down before the dot so that the dot stays crisp on top of it.
            if (on) MeterPaint::glow(*p, dot, Alu::faded(Alu::amber(), 0.9), 3);
            p->fillPath(dot, on ? Alu::amber() : Alu::grey(0.25));
            const double lw = TowerText::measure(labels[i], flag).width();
            TowerText::draw(*p, QRectF(x + 9, y, lw + 2, h3), Qt::AlignLeft | Qt::AlignVCenter, labels[i], flag,
                            on ? Alu::amber() : Alu::faded(Alu::glassText(), 0.3));
            x += 9 + lw + 12;
        }
    }

private:
    QSizeF size_;
    Lines lines_;
};


// A bit depth below 1 counts as lossy, giving "PCM LOSSY / " and the rate. DSD is tested first
// because it is named by its sample rate alone.
std::string DACModule::mainLine(const std::optional<SourceFormat>& source) {
    if (!source) return "\u2014 \u2014 \u2014";
    if (source->isDSD) return FormatText::dsdName(static_cast<int64_t>(source->sampleRate));
    return "PCM " + (source->bitDepth >= 1 ? std::to_string(source->bitDepth) + " BIT" : std::string("LOSSY")) +
           " / " + FormatText::kHz(source->sampleRate);
}

std::string DACModule::outputLine(const CoreStatus& status, const std::string& chosenDevice) {
    std::vector<std::string> parts;
    // Before a stream has opened the output, the device it will open.
    const std::string& device = status.output.deviceName.empty() ? chosenDevice : status.output.deviceName;
    if (!device.empty()) parts.push_back(device);
    // The rate needs a running stream, while the device name and EXCLUSIVE stay on show when
    // playback stops.
    if (status.playing && status.output.streamRate > 0) parts.push_back(FormatText::kHz(status.output.streamRate));
    if (status.output.exclusive) parts.push_back("EXCLUSIVE");
    if (parts.empty()) return "\u2014";
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? " \u00B7 " : "") + parts[i];
    return line;
}

// Any source that isn't DSD counts as PCM, so a "flac" source that is bit perfect gives {true,
// false, true, false, true}. Upper-casing makes the codec match regardless of case.
std::array<bool, 5> DACModule::flags(const std::optional<SourceFormat>& source, bool bitPerfect) {
    const QString codec = source ? QString::fromStdString(source->codec).toUpper() : QString();
    return {source && !source->isDSD, source && source->isDSD, source && codec.contains("FLAC"),
            source && codec.contains("ALAC"), bitPerfect};
}

// A network renderer overrides whatever the transport says. Otherwise the match is by part of the
// name, ignoring case: "SPDIF" lights COAXIAL, and a name that fits none leaves all four dark.
std::array<bool, 4> DACModule::connections(const std::string& transport, bool network) {
    const QString t = QString::fromStdString(transport).toLower();
    if (network) return {false, false, false, true};
    return {t.contains("usb"), t.contains("coax") || t.contains("spdif"),
            t.contains("optic") || t.contains("toslink") || t.contains("digital"), false};
}

DACModule::DACModule(TowerRig rig, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    const double inputsW = 5.5 + 5 + TowerText::measure("COAXIAL", Silk::style(7.5)).width();
    // Power key, glass, inputs and knob with gaps of 18. Were inputsW 60, the row would be 674
    // wide and x0 would be 157; the glass then starts 62 further on, past the key's 44 and one
    // gap.
    const double rowW = 44 + 18 + 470 + 18 + inputsW + 18 + 46;
    const double x0 = 12 + (1000 - 36 - rowW) / 2;
    const double mid = kHeight / 2;
    const double keyH = 26 + 4 + TowerText::measure("A", Silk::style(8.5)).height();
    powerKey({x0 - 34 + 2, mid - keyH / 2}, 40, 26);

    auto* glass = new TowerGlass({470, 66}, 6, &rig_.env, this);
    // Raised by 6 from the middle to leave room for the plate text below the glass.
    glass->setPos(x0 + 62, mid - 33 - 6);
    text_ = new DACText({470, 66}, glass->content());

    const double lh = TowerText::measure("A", Silk::style(7.5)).height();
    const double colH = 4 * lh + 3 * 5;
    const double ix = x0 + 62 + 470 + 18;
    const char* const names[4] = {"USB", "COAXIAL", "OPTICAL", "NETWORK"};
    for (int i = 0; i < 4; ++i) {
        // Centre line of row i, shared by lamp and name; the lamp is 5.5 across, hence the 2.75
        // below.
        const double cy = mid - colH / 2 + i * (lh + 5) + lh / 2;
        lamps_[i] = new TowerLamp(Alu::amber(), 5.5, &rig_.env, this);
        lamps_[i]->setPos(ix, cy - 2.75);
        const double w = TowerText::measure(names[i], Silk::style(7.5)).width();
        silk(names[i], 7.5, {ix + 5.5 + 5 + w / 2, cy});
    }

    const double kx = ix + inputsW + 18;
    const double knobBlock = 46 + 3 + TowerText::measure("A", Silk::style(8.5)).height();
    // Kept in a member because a knob made later by buildKnob() must stand in the same place; it
    // must be set before the first call.
    knobPos_ = {kx, mid - knobBlock / 2};
    silk("OUTPUT", 8.5, {kx + 23, knobPos_.y() + 46 + 3 + TowerText::measure("A", Silk::style(8.5)).height() / 2});
    buildKnob();

    const QString plate = QStringLiteral("QUAVEL  HI-RES D/A CONVERTER");
    const QSizeF ps = TowerText::measure(plate, Silk::style(8));
    silk(plate, 8, {x0 + 12 + ps.width() / 2, mid + 33 + 13 - ps.height() / 2});
    // Stays last: refresh() uses text_, lamps_ and knob_ without null checks.
    follow();
}

void DACModule::buildKnob() {
    const int steps = std::max(int(rig_.player.devices().size()), 2);
    // Only the count matters here: the callbacks below read the device list afresh, so a changed
    // list of equal length can keep its knob.
    if (knob_ && steps == knobSteps_) return;
    // The steps follow the device list: a new list makes a new knob (never mid-drag).
    if (knob_ && knob_->dragging()) return;
    delete knob_;
    knobSteps_ = steps;
    const auto index = [this] {
        const auto& devices = rig_.player.devices();
        const auto it = std::find_if(devices.begin(), devices.end(),
                                     [&](const AudioDevice& d) { return d.uid == rig_.player.deviceUID(); });
        return it == devices.end() ? -1 : int(it - devices.begin());
    };
    knob_ = new TowerKnob(
        {[this, index] {
             const int i = index();
             return outputPosition(i < 0 ? 0 : i, int(rig_.player.devices().size()));
         },
         [this](double v) {
             // A copy, so the uid handed to setDeviceUID() doesn't refer into the player's own
             // list.
             const auto devices = rig_.player.devices();
             const int i = outputIndexFor(v, int(devices.size()));
             // With three devices the positions 0, 0.5 and 1 select 0, 1 and 2. With fewer than
             // two the index is -1 and turning does nothing, though the knob still has two steps.
             // Choosing the current device again is ignored.
             if (i < 0 || i >= int(devices.size()) || devices[i].uid == rig_.player.deviceUID()) return;
             rig_.player.setDeviceUID(devices[i].uid);
         }},
        {46, steps, 270, false, 160}, &rig_.env, this);
    knob_->setPos(knobPos_);
}

void DACModule::refresh() {
    // Comes before sync() because it may replace knob_.
    buildKnob();
    knob_->sync();
    const CoreStatus& status = rig_.player.live().status();
    // When nothing plays the source is dropped, so the main line shows dashes and the four format
    // flags go dark.
    const std::optional<SourceFormat> source = status.playing ? status.source : std::nullopt;
    const bool bitPerfect = assessment(rig_.player).verdict == Verdict::bitPerfect;
    // With a network renderer the local choice is left out, or its name would appear beside a lit
    // NETWORK lamp.
    const std::optional<AudioDevice> chosen = rig_.player.renderer() ? std::nullopt : rig_.player.currentDevice();
    text_->set({QString::fromStdString(mainLine(source)),
                QString::fromStdString(outputLine(status, chosen ? chosen->name : std::string())),
                flags(source, bitPerfect)});
    const auto lit = connections(status.output.transport, rig_.player.renderer() != nullptr);
    for (int i = 0; i < 4; ++i) lamps_[i]->setOn(lit[i]);
}

}  // namespace quavel
