/*
 * Shows the current track behind a glass and drives the player from transport keys, a seek bar and
 * a browse knob. Control goes from the keys and the knob to the player or the tower model. Display
 * goes the other way: refresh() gathers the player's status and track into one set of lines, and
 * the text item redraws when these differ from the last set. The seek bar is a separate item, so
 * its movement does not redraw the cover and texts. Both take their places from displayLayout().
 */
#include "UI/Tower/StreamerModule.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

#include "Library/ArtworkStore.h"
#include "Player/Player.h"
#include "Player/SignalPath.h"
#include "Player/Tower/TowerModel.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerFormat.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerProgress.h"
#include "UI/Tower/TowerText.h"
#include "UI/Tower/TowerTransportButton.h"

namespace quavel {

// Cover and texts behind the streamer's glass (the seek bar is its own item).
class StreamerText : public QObject, public QGraphicsItem {
public:
    // One refresh's worth of display content. The track travels along to identify and load the
    // cover.
    struct Lines {
        QString artist, title, album, elapsed, total, format;
        std::optional<Track> track;
        // Tracks are compared by id, with -1 standing for no track, so no real track may have that
        // id. Other changes to a track count when they alter one of the texts.
        bool operator==(const Lines& o) const {
            return artist == o.artist && title == o.title && album == o.album && elapsed == o.elapsed &&
                   total == o.total && format == o.format && (track ? track->id : -1) == (o.track ? o.track->id : -1);
        }
    };
    explicit StreamerText(QGraphicsItem* parent) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
        setCacheMode(DeviceCoordinateCache);
    }
    // Repeated calls with equal lines return at once and keep the cached drawing. The track
    // comparison must come before lines_ is overwritten, otherwise a new track would never be
    // noticed and the old cover would stay.
    void set(const Lines& lines) {
        if (lines == lines_) return;
        const bool newTrack = (lines.track ? lines.track->id : -1) != (lines_.track ? lines_.track->id : -1);
        lines_ = lines;
        if (newTrack) {
            // The old cover is dropped before the new one is requested, so the placeholder is
            // drawn meanwhile, and remains if no picture arrives.
            cover_ = QImage();
            if (lines_.track) {
                const int64_t id = lines_.track->id;
                ArtworkStore::shared().imageAsync(*lines_.track, 200, this, [this, id](std::optional<QImage> image) {
                    // Loading may finish after the track has changed. If A's picture arrives while
                    // B is shown, the ids differ and it is dropped; without this test it would
                    // appear as B's cover.
                    if (!image || !lines_.track || lines_.track->id != id) return;
                    cover_ = *image;
                    update();
                });
            }
        }
        update();
    }
    const Lines& lines() const { return lines_; }
    QRectF boundingRect() const override { return {0, 0, 420, 110}; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF cover(14, 9, 92, 92);
        QPainterPath clip;
        clip.addRoundedRect(cover, 3, 3);
        if (!cover_.isNull()) {
            p->save();
            p->setClipPath(clip);
            // Scales the picture to cover the whole square and lets the clip cut off the excess. A
            // picture of 400 by 200 becomes 184 by 92, centred, losing 46 on the left and right.
            const QSizeF s = cover_.size().scaled(cover.size().toSize(), Qt::KeepAspectRatioByExpanding);
            p->drawImage(QRectF(cover.center() - QPointF(s.width() / 2, s.height() / 2), s), cover_);
            // Ends the clip, which would otherwise cut off the outline and all the text lines
            // drawn later.
            p->restore();
        } else {
            QLinearGradient g(cover.topLeft(), cover.bottomRight());
            g.setColorAt(0, Alu::rgb(0.25, 0.2, 0.14));
            g.setColorAt(1, Alu::rgb(0.08, 0.07, 0.06));
            p->fillPath(clip, g);
            p->setPen(QPen(Alu::faded(Alu::amber(), 0.5), 1.2));
            p->drawEllipse(cover.center(), 20, 20);
            p->drawEllipse(cover.center(), 4, 4);
        }
        p->setPen(QPen(Alu::white(0.18), 0.6));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(cover.adjusted(0.3, 0.3, -0.3, -0.3), 2.7, 2.7);

        const StreamerModule::DisplayLayout l = StreamerModule::displayLayout();
        const auto line = [&](const QRectF& at, const QString& text, const TowerText::Style& style, const QColor& color) {
            TowerText::draw(*p, at, Qt::AlignLeft | Qt::AlignVCenter, text, style, color, true);
        };
        line(l.artist, lines_.artist, kArtist, Alu::glassText());
        line(l.title, lines_.title, kTitle, Alu::faded(Alu::glassText(), 0.92));
        line(l.album, lines_.album, kAlbum, Alu::faded(Alu::glassText(), 0.55));
        line(l.format, lines_.format, kFormat, Alu::amber());
        // Elapsed and total time share one rectangle, told apart by their alignment to its left
        // and right edges.
        TowerText::draw(*p, l.times, Qt::AlignLeft | Qt::AlignVCenter, lines_.elapsed, kTimes, Alu::faded(Alu::amber(), 0.9));
        TowerText::draw(*p, l.times, Qt::AlignRight | Qt::AlignVCenter, lines_.total, kTimes, Alu::faded(Alu::amber(), 0.9));
    }

    // These styles serve both paint() and displayLayout(), so a changed font size also moves the
    // lines around it.
    static constexpr TowerText::Style kArtist{14, QFont::Bold};
    static constexpr TowerText::Style kTitle{12.5, QFont::Medium};
    static constexpr TowerText::Style kAlbum{10.5, QFont::Normal};
    static constexpr TowerText::Style kTimes{9.5, QFont::Normal, TowerText::Face::mono};
    static constexpr TowerText::Style kFormat{9.5, QFont::DemiBold, TowerText::Face::mono};

private:
    Lines lines_;
    QImage cover_;
};

StreamerModule::DisplayLayout StreamerModule::displayLayout() {
    // One column beside the cover, lines 3 apart: artist, title and album
    // from the top; the seek bar, the times and the format line from the
    // bottom; between them a space of at least kMinGap. When the fonts make
    // the column taller than the glass leaves inside its margins, it is
    // centred in the glass instead, so that no line runs over another.
    constexpr double kGlassH = 110, kMargin = 10, kMinGap = 2, kSpacing = 3;
    // The column starts 12 to the right of the cover, at 118, and is 288 wide, leaving 14 at the
    // glass's right edge.
    const double x = 14 + 92 + 12, w = 420 - 14 - x;
    // Heights come from measuring a single letter, so the layout does not depend on the texts
    // shown and lines do not shift between tracks.
    const auto h = [](const TowerText::Style& style) { return TowerText::measure("A", style).height(); };
    const double h1 = h(StreamerText::kArtist), h2 = h(StreamerText::kTitle), h3 = h(StreamerText::kAlbum);
    const double ht = h(StreamerText::kTimes), hf = h(StreamerText::kFormat);
    const double upper = h1 + kSpacing + h2 + kSpacing + h3;
    const double lower = TowerProgress::kHeight + kSpacing + ht + kSpacing + hf;
    const double needed = upper + kMinGap + lower;
    const double inner = kGlassH - 2 * kMargin;
    // With 80 needed of the 90 available, the column runs from 10 to 100 and the middle gap grows
    // from 2 to 12. With 96 needed it runs from 7 to 103 and the gap is exactly 2.
    const double top = needed <= inner ? kMargin : (kGlassH - needed) / 2;
    const double bottom = needed <= inner ? kGlassH - kMargin : top + needed;
    DisplayLayout l;
    l.artist = {x, top, w, h1};
    l.title = {x, l.artist.bottom() + kSpacing, w, h2};
    l.album = {x, l.title.bottom() + kSpacing, w, h3};
    // The lower group is built upwards from bottom, format line first, so spare height collects
    // between the album and the seek bar.
    l.format = {x, bottom - hf, w, hf};
    l.times = {x, l.format.top() - kSpacing - ht, w, ht};
    l.progress = {x, l.times.top() - kSpacing - TowerProgress::kHeight, w, TowerProgress::kHeight};
    return l;
}

// Joins the known parts of the source format, for example FLAC, 24-bit, the rate in kHz and
// BIT-PERFECT. DSD gets its own rate name and no bit depth; a bit depth of 0 is left out. The
// first test also guards the access to the optional source.
std::string StreamerModule::formatLine(const CoreStatus& status, bool bitPerfect) {
    if (!status.playing || !status.source) return "READY";
    const SourceFormat& s = *status.source;
    std::vector<std::string> parts{QString::fromStdString(s.codec).toUpper().toStdString()};
    if (s.isDSD) {
        parts.push_back(FormatText::dsdName(static_cast<int64_t>(s.sampleRate)));
    } else {
        if (s.bitDepth > 0) parts.push_back(std::to_string(s.bitDepth) + "-bit");
        parts.push_back(FormatText::kHz(s.sampleRate));
    }
    if (bitPerfect) parts.push_back("BIT-PERFECT");
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? " \u00B7 " : "") + parts[i];
    return line;
}

int StreamerModule::browseStep(double before, double after) {
    const long a = std::lround(before * 10), b = std::lround(after * 10);
    return a < b ? 1 : b < a ? -1 : 0;
}

StreamerModule::StreamerModule(TowerRig rig, QGraphicsItem* parent) : TowerUnit(rig, kHeight, parent) {
    const double silkH = TowerText::measure("A", Silk::style(7)).height();
    const double top = (kHeight - (110 + 6 + silkH)) / 2;
    auto* glass = new TowerGlass({420, 110}, 6, &rig_.env, this);
    // The glass spans 290 to 710, the middle of the 1000-wide face. Its children use coordinates
    // that start at its own content.
    glass->setPos(290, top);
    text_ = new StreamerText(glass->content());
    const DisplayLayout layout = displayLayout();
    progress_ = new TowerProgress(layout.progress.width(), [this](double f) {
        // The bar reports a fraction, so the duration last stored by refresh() turns it into a
        // position: 0.25 of 240 seeks to 60. Without a known duration there is nothing to seek in.
        if (shownDuration_ > 0) rig_.player.seek(f * shownDuration_);
    }, glass->content());
    progress_->setPos(layout.progress.topLeft());
    const QString left = QStringLiteral("QUAVEL  NETWORK STREAMER · DIGITAL PLAYER");
    const QString right = QStringLiteral("PCM · FLAC · ALAC · WAV · AIFF · DSD");
    const double sy = top + 110 + 6 + silkH / 2;
    // Labels are placed by their centres, so half the measured width is added or taken away to
    // align the two captions with the glass's left and right edges.
    silk(left, 7, {290 + TowerText::measure(left, Silk::style(7)).width() / 2, sy});
    silk(right, 7, {710 - TowerText::measure(right, Silk::style(7)).width() / 2, sy});

    // Left column: POWER, the USB socket, the wordmark.
    const double mid = kHeight / 2;
    const double keyBlock = 26 + 4 + TowerText::measure("A", Silk::style(8.5)).height();
    const TowerText::Style mark{15, QFont::Black, TowerText::Face::text, 1.6};
    const double markH = TowerText::measure("QUAVEL", mark).height();
    // The sum must match the steps y takes below, or the column would no longer be centred on mid.
    // Its items share the centre line x = 54.
    double y = mid - (keyBlock + 12 + 8 + 12 + 4 + markH) / 2;
    powerKey({24 + 10, y}, 40, 26);
    y += keyBlock + 12;
    struct Socket : QGraphicsItem {
        using QGraphicsItem::QGraphicsItem;
        QRectF boundingRect() const override { return {0, 0, 22, 8}; }
        void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
            p->fillRect(boundingRect(), Alu::black(0.85));
            p->setPen(QPen(Alu::grey(0.5), 0.6));
            p->drawRect(QRectF(0.3, 0.3, 21.4, 7.4));
        }
    };
    const double usbW = TowerText::measure("USB", Silk::style(7.5)).width();
    // Socket, gap and label are centred as one block. With a label 23 wide the block is 50, so the
    // socket starts at 29 and the label's centre is at 67.5.
    const double socketX = 24 + 30 - (22 + 5 + usbW) / 2;
    (new Socket(this))->setPos(socketX, y);
    silk("USB", 7.5, {socketX + 27 + usbW / 2, y + 4});
    y += 8 + 12 + 4;
    struct Wordmark : QGraphicsItem {
        TowerText::Style style;
        Wordmark(TowerText::Style s, QGraphicsItem* parent) : QGraphicsItem(parent), style(s) {}
        QRectF boundingRect() const override {
            const QSizeF s = TowerText::measure("QUAVEL", style);
            return {-s.width() / 2 - 2, 0, s.width() + 4, s.height()};
        }
        void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
            TowerText::draw(*p, boundingRect(), Qt::AlignCenter, "QUAVEL", style, Alu::faded(Alu::ink(), 0.85));
        }
    };
    (new Wordmark(mark, this))->setPos(24 + 30, y);

    // Transport keys and BROWSE at the right edge; a key's column is as wide as its label.
    const auto column = [](const char* label, double key) {
        return std::max(key, TowerText::measure(label, Silk::style(8.5)).width() + 2);
    };
    const double c1[3] = {column("PREVIOUS", 42), column("PLAY / PAUSE", 44), column("NEXT", 42)};
    const double c2[2] = {column("STOP", 42), column("LIBRARY", 42)};
    const double row1W = c1[0] + c1[1] + c1[2] + 16, row2W = c2[0] + c2[1] + 8;
    const double transportW = std::max(row1W, row2W);
    const double browseX = 976 - 50;
    // The transport block is laid out from the right and ends at 906, so wider labels push it
    // towards the glass. Rows wider than 196 would reach the glass's edge at 710.
    const double tx = browseX - 20 - transportW;
    const double rowsH = 2 * keyBlock + 10;
    double ky = mid - rowsH / 2;
    // Creates a key of the common size and adds it to keys_, the list that key() searches and
    // refresh() walks. A key created without this helper has to be added by hand, as the play key
    // is.
    const auto plain = [&](const char* symbol, const char* text, const char* label, std::function<void()> action,
                           QPointF at) {
        TowerButton::Spec spec;
        spec.symbol = symbol;
        spec.text = text;
        spec.label = label;
        spec.width = 42;
        spec.height = 26;
        spec.lampColor = Alu::amber();
        spec.action = std::move(action);
        auto* key = new TowerButton(spec, &rig_.env, this);
        key->setPos(at);
        keys_.push_back(key);
    };
    double x = tx + (transportW - row1W) / 2;
    // The key is centred in its column, which may be wider because of the label.
    plain("backward.end.fill", "", "PREVIOUS", [this] { rig_.player.previous(); }, {x + (c1[0] - 42) / 2, ky});
    x += c1[0] + 8;
    auto* toggleKey = new TowerTransportButton(TowerTransportButton::Kind::toggle, std::nullopt, "PLAY / PAUSE",
                                               [this] { toggle(); }, &rig_.env, this);
    toggleKey->setPos(x + (c1[1] - 44) / 2, ky);
    keys_.push_back(toggleKey);
    x += c1[1] + 8;
    plain("forward.end.fill", "", "NEXT", [this] { rig_.player.next(); }, {x + (c1[2] - 42) / 2, ky});
    ky += keyBlock + 10;
    x = tx + (transportW - row2W) / 2;
    plain("stop.fill", "", "STOP", [this] { rig_.player.stop(); }, {x + (c2[0] - 42) / 2, ky});
    x += c2[0] + 8;
    plain("", "MENU", "LIBRARY",
          [this] {
              // The callback may be empty, and calling an empty std::function throws.
              if (rig_.openWindow) rig_.openWindow("main");
          },
          {x + (c2[1] - 42) / 2, ky});

    const double browseH = 50 + 2 + TowerText::measure("A", Silk::style(8.5)).height();
    browse_ = new TowerKnob({[this] { return browseValue_; },
                             [this](double v) {
                                 // The old position must be read before it is replaced, as the
                                 // step is the difference between the two.
                                 const double before = browseValue_;
                                 browseValue_ = v;
                                 // The position is stored even with the power off. The knob still
                                 // turns then, but the track stays, and the movement is not made
                                 // up for when the power returns.
                                 if (!rig_.model.powerOn()) return;
                                 const int step = browseStep(before, v);
                                 if (step > 0) rig_.player.next();
                                 if (step < 0) rig_.player.previous();
                             }},
                            {50, 0, 300, false, 150}, &rig_.env, this);
    browse_->setPos(browseX, mid - browseH / 2);
    silk("BROWSE", 8.5, {browseX + 25, mid - browseH / 2 + 52 + TowerText::measure("A", Silk::style(8.5)).height() / 2});
    follow();
}

// A playing player is toggled directly. Otherwise the tower model starts the stream, because it
// needs the deck for that.
void StreamerModule::toggle() {
    if (rig_.player.isPlaying())
        rig_.player.togglePlay();
    else
        rig_.model.playStream(rig_.deck);
}

// Finds a key by the exact label printed on it, such as PLAY / PAUSE, so renaming a label affects
// callers too. Returns null when no key matches.
TowerButton* StreamerModule::key(const QString& label) const {
    for (TowerButton* k : keys_)
        if (k->spec().label == label) return k;
    return nullptr;
}

// Returns what the display was last given, not the player's present state, so a change shows up
// here after the next refresh().
QStringList StreamerModule::shownLines() const {
    const auto& l = text_->lines();
    return {l.artist, l.title, l.album, l.elapsed, l.total, l.format};
}

// Builds the complete set of lines anew from the player, so nothing from the previous track can
// linger. A message from the player takes the album's place, cut at its first line break because
// there is room for one line.
void StreamerModule::refresh() {
    const CoreStatus& status = rig_.player.live().status();
    // Keys of other kinds fail the cast and are skipped; the play key needs the owner and the
    // playing state.
    for (TowerButton* k : keys_)
        if (auto* t = qobject_cast<TowerTransportButton*>(k)) t->refresh(rig_.model.ownerNow(), status.playing, status.paused);
    const auto track = rig_.player.currentTrack();
    StreamerText::Lines lines;
    lines.track = track;
    lines.artist = track ? QString::fromStdString(track->displayArtist()) : QStringLiteral("QUAVEL");
    lines.title = QString::fromStdString(track ? track->displayTitle() : Loc::translate("Pon algo a sonar"));
    // What the player tells the listener (an output waited for, an error) in the album line's place.
    if (const auto& told = rig_.player.lastError())
        lines.album = QString::fromStdString(told->substr(0, told->find('\n')));
    else
        lines.album = track ? QString::fromStdString(track->displayAlbum()) : QString();
    // Times are compared as text, so progress within the same displayed second leaves the text
    // item untouched.
    lines.elapsed = QString::fromStdString(TowerFormat::mmss(status.position));
    lines.total = QString::fromStdString(TowerFormat::mmss(status.duration));
    // The signal path is assessed only while a source is playing; otherwise formatLine() answers
    // READY and the verdict would go unused.
    const bool bitPerfect = status.playing && status.source && assessment(rig_.player).verdict == Verdict::bitPerfect;
    lines.format = QString::fromStdString(formatLine(status, bitPerfect));
    text_->set(lines);
    // Kept for the seek bar's callback, so that a seek uses the same duration as the one on
    // display.
    shownDuration_ = status.duration;
    followPosition(status);
    browse_->sync();
}

void StreamerModule::followPosition(const CoreStatus& status) {
    // A duration of 0 puts the bar at its start and avoids a division by zero; position 60 of 240
    // gives 0.25.
    progress_->setFraction(status.duration > 0 ? status.position / status.duration : 0);
}

}  // namespace quavel
