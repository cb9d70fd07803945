/*
 * Turns symbol names into pixmaps and icons by looking up a ligature name in a sorted table and
 * drawing it with the icons font. Both kinds of icon end in the same pixmap() function. An icon
 * made from a plain colour holds images drawn once, while one made from a colour pair holds an
 * engine that picks its colour and draws anew at each request. That engine reads the current
 * appearance from Theme and, for rows, the application palette, so its owner only has to repaint
 * after a change.
 */
#include "UI/Kit/Symbols.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel::Symbols {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by symbol name (checked once in debug builds and by the tests).
constexpr std::array kMap{
    Entry{"airplayaudio", "airplay"},
    Entry{"apple.logo", "computer"},
    Entry{"arrow.clockwise", "refresh"},
    Entry{"arrow.down.circle", "arrow_circle_down"},
    Entry{"arrow.down.circle.fill", "download"},
    Entry{"arrow.down.right.and.arrow.up.left", "compress"},
    Entry{"arrow.left.and.right", "unfold_more"},
    Entry{"arrow.left.arrow.right", "swap_horiz"},
    Entry{"arrow.right", "arrow_forward"},
    Entry{"arrow.triangle.branch", "call_split"},
    Entry{"arrow.up.left.and.arrow.down.right", "open_in_full"},
    Entry{"arrow.up.right", "north_east"},
    Entry{"arrow.uturn.backward", "undo"},
    Entry{"backward.end.fill", "skip_previous"},
    Entry{"backward.fill", "fast_rewind"},
    Entry{"bolt.horizontal", "bolt"},
    Entry{"bookmark", "bookmark_border"},
    Entry{"bookmark.fill", "bookmark"},
    Entry{"books.vertical", "library_books"},
    Entry{"bubble.left.and.text.bubble.right", "forum"},
    Entry{"cable.connector", "cable"},
    Entry{"chart.bar", "bar_chart"},
    Entry{"chart.bar.fill", "bar_chart"},
    Entry{"chart.bar.xaxis", "insert_chart"},
    Entry{"checkmark", "check"},
    Entry{"checkmark.circle", "check_circle_outline"},
    Entry{"checkmark.circle.fill", "check_circle"},
    Entry{"checkmark.seal", "verified"},
    Entry{"checkmark.seal.fill", "verified"},
    Entry{"chevron.down", "expand_more"},
    Entry{"chevron.left", "chevron_left"},
    Entry{"chevron.right", "chevron_right"},
    Entry{"chevron.up", "expand_less"},
    Entry{"circle.circle", "radio_button_checked"},
    Entry{"circle.fill", "circle"},
    Entry{"circle.lefthalf.filled", "contrast"},
    Entry{"clock", "schedule"},
    Entry{"clock.arrow.circlepath", "history"},
    Entry{"cpu", "memory"},
    Entry{"desktopcomputer", "computer"},
    Entry{"dial.high", "brightness_high"},
    Entry{"dial.low", "brightness_low"},
    Entry{"dial.medium", "brightness_medium"},
    Entry{"display", "desktop_windows"},
    Entry{"doc", "description"},
    Entry{"doc.on.doc", "content_copy"},
    Entry{"doc.waveform", "audio_file"},
    Entry{"dot.radiowaves.left.and.right", "sensors"},
    Entry{"eject.fill", "eject"},
    Entry{"ellipsis", "more_horiz"},
    Entry{"eraser", "cleaning_services"},
    Entry{"exclamationmark.circle", "error_outline"},
    Entry{"exclamationmark.triangle", "warning_amber"},
    Entry{"exclamationmark.triangle.fill", "warning"},
    Entry{"externaldrive", "storage"},
    Entry{"externaldrive.badge.checkmark", "download_done"},
    Entry{"externaldrive.badge.xmark", "usb_off"},
    Entry{"folder", "folder_open"},
    Entry{"folder.badge.plus", "create_new_folder"},
    Entry{"folder.fill", "folder"},
    Entry{"forward.end", "skip_next"},
    Entry{"forward.end.fill", "skip_next"},
    Entry{"forward.fill", "fast_forward"},
    Entry{"gauge.with.needle", "speed"},
    Entry{"gearshape", "settings"},
    Entry{"gearshape.fill", "settings"},
    Entry{"gobackward.15", "replay"},
    Entry{"goforward.15", "update"},
    Entry{"hand.draw", "gesture"},
    Entry{"headphones", "headphones"},
    Entry{"heart", "favorite_border"},
    Entry{"heart.fill", "favorite"},
    Entry{"hifispeaker", "speaker"},
    Entry{"hifispeaker.2", "speaker_group"},
    Entry{"hifispeaker.fill", "speaker"},
    Entry{"homepod.fill", "speaker"},
    Entry{"hourglass", "hourglass_empty"},
    Entry{"house", "home"},
    Entry{"info.circle", "info"},
    Entry{"ipad", "tablet_mac"},
    Entry{"iphone", "phone_iphone"},
    Entry{"iphone.slash", "phonelink_erase"},
    Entry{"keyboard", "keyboard"},
    Entry{"laptopcomputer", "laptop"},
    Entry{"lightbulb.fill", "lightbulb"},
    Entry{"list.bullet", "list"},
    Entry{"list.bullet.clipboard", "assignment"},
    Entry{"list.bullet.rectangle", "list_alt"},
    Entry{"lock.fill", "lock"},
    Entry{"macwindow", "web_asset"},
    Entry{"magnifyingglass", "search"},
    Entry{"memorychip", "memory"},
    Entry{"menubar.rectangle", "web_asset"},
    Entry{"minus.circle", "remove_circle_outline"},
    Entry{"music.mic", "mic"},
    Entry{"music.note", "music_note"},
    Entry{"music.note.list", "queue_music"},
    Entry{"network", "lan"},
    Entry{"opticaldisc", "album"},
    Entry{"pause.circle.fill", "pause_circle"},
    Entry{"pause.fill", "pause"},
    Entry{"person", "person_outline"},
    Entry{"person.2", "people"},
    Entry{"person.3.fill", "groups"},
    Entry{"person.fill", "person"},
    Entry{"photo", "photo"},
    Entry{"pip", "picture_in_picture_alt"},
    Entry{"play.circle", "play_circle_outline"},
    Entry{"play.fill", "play_arrow"},
    Entry{"play.rectangle", "slideshow"},
    Entry{"playpause", "play_circle"},
    Entry{"plus", "add"},
    Entry{"plusminus", "exposure"},
    Entry{"point.topleft.down.to.point.bottomright.curvepath", "timeline"},
    Entry{"power", "power_settings_new"},
    Entry{"qrcode", "qr_code"},
    Entry{"quote.bubble", "format_quote"},
    Entry{"recordingtape", "voicemail"},
    Entry{"rectangle.3.group", "dashboard"},
    Entry{"rectangle.compress.vertical", "unfold_less"},
    Entry{"rectangle.connected.to.line.below", "settings_input_hdmi"},
    Entry{"rectangle.on.rectangle", "flip_to_front"},
    Entry{"repeat", "repeat"},
    Entry{"repeat.1", "repeat_one"},
    Entry{"shuffle", "shuffle"},
    Entry{"sidebar.left", "view_sidebar"},
    Entry{"sidebar.trailing", "view_sidebar"},
    Entry{"slider.horizontal.3", "tune"},
    Entry{"slider.horizontal.below.rectangle", "tune"},
    Entry{"slider.vertical.3", "equalizer"},
    Entry{"sparkles", "auto_awesome"},
    Entry{"speaker.badge.exclamationmark", "volume_off"},
    Entry{"speaker.fill", "volume_mute"},
    Entry{"speaker.slash", "volume_off"},
    Entry{"speaker.wave.1", "volume_mute"},
    Entry{"speaker.wave.2", "volume_down"},
    Entry{"speaker.wave.2.fill", "volume_down"},
    Entry{"speaker.wave.3.fill", "volume_up"},
    Entry{"square.and.arrow.down", "save_alt"},
    Entry{"square.grid.2x2", "grid_view"},
    Entry{"square.on.square", "filter_none"},
    Entry{"square.stack", "library_music"},
    Entry{"square.stack.3d.up", "layers"},
    Entry{"star", "star_border"},
    Entry{"star.fill", "star"},
    Entry{"stop.fill", "stop"},
    Entry{"switch.2", "toggle_on"},
    Entry{"tag", "sell"},
    Entry{"text.badge.plus", "playlist_add"},
    Entry{"text.badge.xmark", "subtitles_off"},
    Entry{"text.line.first.and.arrowtriangle.forward", "queue_play_next"},
    Entry{"tray.and.arrow.down", "move_to_inbox"},
    Entry{"tv.and.hifispeaker.fill", "connected_tv"},
    Entry{"tv.and.mediabox", "tv"},
    Entry{"wand.and.stars", "auto_fix_high"},
    Entry{"waveform", "graphic_eq"},
    Entry{"waveform.path", "graphic_eq"},
    Entry{"waveform.path.ecg", "monitor_heart"},
    Entry{"wrench.and.screwdriver", "build"},
    Entry{"xmark", "close"},
    Entry{"xmark.circle", "cancel"},
};

// The binary search in materialName() relies on this order, so an entry put in the wrong place
// stops the build instead of making some names impossible to find.
static_assert(std::is_sorted(kMap.begin(), kMap.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; }));

// The icon font has only the filled loudspeaker; its outline is drawn here,
// on the filled glyph's 24-unit grid: cabinet, woofer, tweeter.
bool hollow(std::string_view symbol) { return symbol == "hifispeaker"; }

void drawHollowSpeaker(QPainter& p, double side, const QColor& color) {
    const double u = side / 24.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6.3 * u, 3.5 * u, 11.4 * u, 17 * u), 2 * u, 2 * u);
    p.drawEllipse(QPointF(12 * u, 14.4 * u), 3.4 * u, 3.4 * u);
    // The tweeter is a filled dot without an outline; with the pen still on, half the stroke would
    // widen its radius from 1.4 to 2.2 units.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12 * u, 7.6 * u), 1.4 * u, 1.4 * u);
}

}  // namespace

// The result views a string literal of the table, so it stays valid after the call whatever
// happens to the argument.
std::string_view materialName(std::string_view symbol) {
    const auto it = std::lower_bound(kMap.begin(), kMap.end(), symbol,
                                     [](const Entry& e, std::string_view s) { return e.first < s; });
    // The search returns the first entry not below the name, which need not be the name itself:
    // "bookmark.x" lands on "books.vertical". Hence the comparison, after the check for the end of
    // the table.
    return it != kMap.end() && it->first == symbol ? it->second : std::string_view{};
}

// Sizes the image in device pixels but draws in logical ones: once the pixmap carries its ratio,
// the painter scales by itself, so the code below passes pixelSize and not side.
QPixmap pixmap(std::string_view symbol, int pixelSize, const QColor& color, double devicePixelRatio) {
    // Rounded to the nearest pixel, so 15 at a ratio of 1.25 is 18.75 and becomes 19. The floor of
    // 1 avoids a null pixmap, which could not be painted on, when the size is zero or negative.
    const int side = std::max(1, int(pixelSize * devicePixelRatio + 0.5));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared first; this also makes the early
    // return below give a fully transparent image.
    pm.fill(Qt::transparent);
    const std::string_view name = materialName(symbol);
    // This test comes before the outlined speaker too, so that symbol needs its table entry, and
    // it stays blank without the icons font although it is drawn by hand.
    if (name.empty() || Fonts::iconFamily().isEmpty()) return pm;
    QPainter p(&pm);
    if (hollow(symbol)) {
        drawHollowSpeaker(p, pixelSize, color);
        return pm;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(Fonts::icons(pixelSize));
    p.setPen(color);
    // The font draws the icon for its ligature name.
    p.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, QString::fromUtf8(name.data(), int(name.size())));
    return pm;
}

namespace {

// Scales the colour's own alpha instead of setting a fixed one, so a translucent colour stays
// fainter than an opaque one: 1.0 becomes 0.4 and 0.5 becomes 0.2.
QColor faded(QColor color) {
    color.setAlphaF(color.alphaF() * 0.4f);
    return color;
}

// Draws the symbol when it is painted, in the colour of the appearance then in use.
class ThemedSymbol final : public QIconEngine {
public:
    // The name is copied into a string because the engine lives as long as its icon, while the
    // caller's view may end with the call.
    ThemedSymbol(std::string_view symbol, const ThemeColor& color, int pixelSize, bool row)
        : symbol_(symbol), color_(color), pixelSize_(pixelSize), row_(row) {}

    // The largest square that fits the request, but never above the size the icon was made with:
    // 32 by 20 with a pixel size of 24 gives 20, and 64 by 64 gives 24.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), pixelSize_});
        return {side, side};
    }
    // A request without a scale is drawn at one device pixel per logical pixel.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Here `size` counts as logical pixels and `scale` only adds device pixels: a 16-pixel symbol
    // at scale 2 is a 32-pixel image that still measures 16. Nothing is cached, so each call draws
    // with the colour of the moment.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Symbols::pixmap(symbol_, actualSize(size, mode, state).width(), colour(mode), scale);
    }
    // Draws at the pixel ratio of the device being painted and centres the symbol without
    // enlarging it: a 16-pixel symbol in a rectangle 24 wide starts 4 pixels in.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap drawn = scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF());
        // The image's size in logical pixels, rounded: the 19-pixel image of a 15-pixel symbol at
        // ratio 1.25 measures 15.2 and is placed as 15.
        const QSize side = drawn.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - side.width()) / 2,
                                                          (rect.height() - side.height()) / 2),
                                  side),
                            drawn);
    }
    // QIcon asks for a clone when a shared icon has to detach, and it owns the result. The copy
    // has its own name string, so neither engine depends on the other.
    QIconEngine* clone() const override { return new ThemedSymbol(*this); }
    QString key() const override { return QStringLiteral("quavel.symbol"); }

private:
    // Resolved on each drawing and never stored, which is what lets the icon follow the
    // appearance.
    QColor colour(QIcon::Mode mode) const {
        // Only row icons react to selection; others keep their pair's colour when selected. The
        // colour comes from the application's palette, not from that of the view being painted.
        if (row_ && mode == QIcon::Selected) return QGuiApplication::palette().color(QPalette::HighlightedText);
        const QColor base = Theme::dyn(color_);
        return mode == QIcon::Disabled ? faded(base) : base;
    }

    std::string symbol_;
    ThemeColor color_;
    // An upper limit on the drawn side, in logical pixels; a smaller request shrinks the symbol.
    int pixelSize_;
    bool row_;
};

}  // namespace

// Both images are drawn now, in the colour given, so a later change of appearance does not reach
// them; the caller has to make a new icon for that.
QIcon icon(std::string_view symbol, const QColor& color, int pixelSize) {
    QIcon result;
    // Drawn at ratio 2, so a 16-pixel icon holds 32 device pixels and stays sharp on dense
    // screens.
    result.addPixmap(pixmap(symbol, pixelSize, color, 2.0), QIcon::Normal);
    result.addPixmap(pixmap(symbol, pixelSize, faded(color), 2.0), QIcon::Disabled);
    return result;
}

// Nothing is drawn yet, and the QIcon takes ownership of the engine.
QIcon icon(std::string_view symbol, const ThemeColor& color, int pixelSize) {
    return QIcon(new ThemedSymbol(symbol, color, pixelSize, false));
}

// Differs from the icon above only in the last flag, which makes the engine answer to the selected
// mode.
QIcon rowIcon(std::string_view symbol, const ThemeColor& color, int pixelSize) {
    return QIcon(new ThemedSymbol(symbol, color, pixelSize, true));
}

}  // namespace quavel::Symbols
