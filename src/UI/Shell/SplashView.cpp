/*
 * Paints the splash card and keeps its disc turning. renderCache() draws the still parts and the
 * disc into two images, and paintEvent() copies them, turning the disc by an angle taken from the
 * clock. A ticker made at the first show asks for repaints of the disc's area while the card is
 * visible and motion is allowed. renderCache() also sets discFrame_, which places the disc both
 * for painting and for those repaints. A left press either drags the window or, if it hardly
 * moves, counts as a click.
 */
#include "UI/Shell/SplashView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>

#include <cmath>

#include "Records/Loc.h"
#include "Platform/Clock.h"
#include "Platform/DesktopPortal.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/SplashController.h"
#include "UI/Shell/ShellText.h"

namespace quavel {
namespace {

constexpr double kRadius = 26;
constexpr double kDisc = 440;
constexpr double kTopPad = 36, kBottomPad = 30, kGap = 18, kLineGap = 6;
// 1 January 2001, 00:00 UTC, in seconds since 1970.
constexpr double kReferenceDate = 978307200.0;

struct Line {
    QString text;
    QFont font;
    QColor color;
    // Extra space on top of the usual gap between lines.
    double padAbove = 0;
};

// Pairs each text of lines() with its look by index, so the two must keep the same order. The
// first line has no colour because renderCache() paints it with a gradient.
std::vector<Line> textLines() {
    const bool dark = true;  // the card always uses the dark scheme
    QColor text = Theme::dyn(ThemePalette::text, dark);
    QColor muted = Theme::dyn(ThemePalette::muted, dark);
    QColor credit = text;
    credit.setAlphaF(0.85f);
    QColor rights = muted;
    rights.setAlphaF(0.8f);
    const QStringList l = SplashView::lines();
    return {
        {l[0], Fonts::text(40, QFont::Bold), QColor(), 0},
        {l[1], Fonts::text(14, QFont::Medium), text, 0},
        {l[2], Fonts::mono(11, QFont::Medium), muted, 0},
        {l[3], Fonts::text(12, QFont::DemiBold), credit, 6},
        {l[4], Fonts::text(10), rights, 0},
    };
}

}  // namespace

SplashView::SplashView(QWidget* parent) : QWidget(parent) {
    // If the desktop gives no answer, motion is allowed.
    reduceMotion_ = DesktopPortal::shared().reduceMotion().value_or(false);
    setFixedSize(cardSize());
    setCursor(Qt::ArrowCursor);
    // The card's texts are painted into a cached picture: assistive tools read them here.
    QStringList texts = lines();
    // takeFirst() removes the first line from the list, so the description holds the other four.
    setAccessibleName(texts.takeFirst());
    setAccessibleDescription(texts.join(QLatin1Char('\n')));
}

SplashView::~SplashView() = default;

void SplashView::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    // Before the first show there is no ticker yet; showEvent() then reads the flag itself.
    if (reduce && ticker_) ticker_->stop();
    if (!reduce && ticker_ && isVisible()) ticker_->start();
    update();
}

double SplashView::discAngle(double unixSeconds, bool reduceMotion) {
    if (reduceMotion) return 0;
    // 200 degrees a second, or one turn in 1.8 s: two seconds after the reference date 400 becomes
    // 40. The angle depends on the time alone, so late or dropped frames don't slow the disc.
    return std::fmod((unixSeconds - kReferenceDate) * 200.0, 360.0);
}

QStringList SplashView::lines() {
    return {
        loc("Quavel"),
        loc("Reproductor audiófilo · Hecho para Linux"),
        SplashController::version(),
        loc("Creado con cariño por el equipo de Quavel"),
        loc("© 2026 Quavel. Todos los derechos reservados."),
    };
}

namespace {

// The offscreen and minimal platforms show nothing anyone could see.
bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

bool SplashView::animating() const { return ticker_ && ticker_->started(); }

void SplashView::showEvent(QShowEvent*) {
    // The ticker is made once and kept, so showing the card again doesn't connect tick() twice.
    if (!ticker_) {
        ticker_ = new FrameTicker(nullptr, this);
        connect(ticker_, &FrameTicker::timeChanged, this, &SplashView::tick);
    }
    if (!reduceMotion_ && hasDisplay()) ticker_->start();
}

void SplashView::hideEvent(QHideEvent*) {
    if (ticker_) ticker_->stop();
}

void SplashView::tick() {
    // A window hidden under others or minimised is not drawn for.
    const QWindow* w = window()->windowHandle();
    // Only the disc changes between frames. Its rectangle is rounded outwards and widened by 2
    // pixels to take in the smoothed edge.
    if (w && w->isExposed()) update(discFrame_.toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Draws around the painter's origin, which the caller must first move to the disc's centre. Later
// layers cover earlier ones, so the order matters.
void SplashView::paintDisc(QPainter& p, double r) {
    p.setPen(Qt::NoPen);
    // Vinyl body with grooves.
    QRadialGradient body(QPointF(0, 0), r);
    body.setColorAt(0.0, QColor(26, 24, 26));
    body.setColorAt(0.95, QColor(12, 12, 14));
    body.setColorAt(1.0, QColor(40, 36, 38));
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setBrush(Qt::NoBrush);
    // For r = 220 the rings run from 79.2 to just under 213.4, starting outside the label. A ring
    // is twice as strong when its whole-number radius divides by 7, as the seventh's does at 98.4.
    for (double g = r * 0.36; g < r * 0.97; g += 3.2) {
        p.setPen(QPen(QColor(255, 255, 255, (int(g) % 7 == 0) ? 14 : 7), 1));
        p.drawEllipse(QPointF(0, 0), g, g);
    }
    // Two sheen wedges that turn with the disc, so the rotation shows.
    for (int i = 0; i < 2; ++i) {
        // Each wedge covers 0.12 of a turn, about 43 degrees, and is brightest at its middle; the
        // second starts half a turn further on.
        QConicalGradient sheen(QPointF(0, 0), 90 + 180 * i);
        sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.06, QColor(255, 220, 190, 38));
        sheen.setColorAt(0.12, QColor(255, 255, 255, 0));
        sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawEllipse(QPointF(0, 0), r * 0.97, r * 0.97);
    }
    // Label in the card's warm colours, with a mark off centre.
    const double lr = r * 0.33;
    QLinearGradient label(QPointF(-lr, -lr), QPointF(lr, lr));
    label.setColorAt(0, QColor::fromRgbF(1.0f, 0.78f, 0.45f));
    label.setColorAt(1, QColor::fromRgbF(0.95f, 0.35f, 0.45f));
    p.setBrush(label);
    p.drawEllipse(QPointF(0, 0), lr, lr);
    p.setBrush(QColor(20, 16, 18, 170));
    p.drawEllipse(QPointF(0, -lr * 0.62), lr * 0.12, lr * 0.12);
    p.setBrush(QColor(10, 10, 12));
    p.drawEllipse(QPointF(0, 0), 6, 6);
}

void SplashView::renderCache() {
    const QStringList texts = lines();
    const qreal ratio = devicePixelRatioF();
    // A new language or a screen with another scale redraws both images; otherwise a repaint ends
    // here.
    if (!card_.isNull() && texts == cachedLines_ && ratio == cachedRatio_) return;
    cachedLines_ = texts;
    cachedRatio_ = ratio;

    const QRectF card(0, 0, 540, 680);
    // At a ratio of 1.5 the image has 810 by 1020 pixels, while the drawing below keeps its 540 by
    // 680 coordinates.
    card_ = QImage((card.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    card_.setDevicePixelRatio(ratio);
    card_.fill(Qt::transparent);
    QPainter p(&card_);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);

    QRadialGradient bg(QPointF(card.width() * 0.5, card.height() * 0.4), 460);
    // The centre colour holds for the first 20 units and only then starts to darken.
    bg.setColorAt(20.0 / 460.0, QColor::fromRgbF(0.14f, 0.11f, 0.12f));
    bg.setColorAt(0.0, QColor::fromRgbF(0.14f, 0.11f, 0.12f));
    bg.setColorAt(1.0, QColor::fromRgbF(0.04f, 0.04f, 0.05f));
    p.fillPath(shape, bg);
    p.setClipPath(shape);

    // Layout: disc, gap, text block; the column centred in the card's padded height.
    std::vector<Line> lines = textLines();
    // This sum must match the steps of the drawing loop below, or the column is no longer centred.
    double textHeight = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        textHeight += QFontMetricsF(lines[i].font).height() + lines[i].padAbove + (i ? kLineGap : 0);
    const double column = kDisc + kGap + textHeight;
    // The padded height is 680 - 36 - 30 = 614. Text 120 high makes a column of 578, and half of
    // the spare 36 puts the top at 54. A column that is too tall starts at the top padding and
    // runs over below.
    const double top = kTopPad + std::max(0.0, (card.height() - kTopPad - kBottomPad - column) / 2);
    discFrame_ = QRectF((card.width() - kDisc) / 2, top, kDisc, kDisc);

    // Glow behind the disc: sRGB (1.0, 0.45, 0.2) at 35 %, 30 points wide.
    const QPointF c = discFrame_.center();
    const double r = kDisc / 2;
    QRadialGradient glow(c, r + 30);
    // The glow keeps full strength out to 0.88 * 0.96 of its radius, about 211, and so starts to
    // fade under the disc, whose edge is at 220.
    glow.setColorAt(r / (r + 30) * 0.96, QColor::fromRgbF(1.0f, 0.45f, 0.2f, 0.35f));
    glow.setColorAt(1.0, QColor::fromRgbF(1.0f, 0.45f, 0.2f, 0.0f));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, r + 30, r + 30);

    double y = discFrame_.bottom() + kGap;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (i) y += kLineGap;
        y += line.padAbove;
        const QFontMetricsF fm(line.font);
        const double w = fm.horizontalAdvance(line.text);
        const QRectF box((card.width() - w) / 2, y, w, fm.height());
        p.setFont(line.font);
        if (i == 0) {
            // The gradient spans the measured text, so the name shows the full range of colours
            // whatever its length.
            QLinearGradient name(box.topLeft(), box.topRight());
            name.setColorAt(0, QColor::fromRgbF(1.0f, 0.78f, 0.45f));
            name.setColorAt(1, QColor::fromRgbF(0.95f, 0.35f, 0.45f));
            p.setPen(QPen(QBrush(name), 1));
        } else {
            p.setPen(line.color);
        }
        p.drawText(box, Qt::AlignCenter, line.text);
        y += fm.height();
    }

    // Border inside the edge: white 14 % at the top-left to warm red 25 % at the bottom-right.
    p.setClipping(false);
    QLinearGradient border(card.topLeft(), card.bottomRight());
    border.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.14f));
    border.setColorAt(1, QColor::fromRgbF(0.95f, 0.4f, 0.3f, 0.25f));
    p.setPen(QPen(QBrush(border), 1));
    p.setBrush(Qt::NoBrush);
    // Half a unit inwards keeps the whole 1-unit stroke inside the card; the smaller radius keeps
    // the corners parallel.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    p.end();

    // Rounded up, so a fractional scale doesn't cut off the disc's last row and column.
    const int side = int(std::ceil(kDisc * ratio));
    disc_ = QImage(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
    disc_.setDevicePixelRatio(ratio);
    disc_.fill(Qt::transparent);
    QPainter d(&disc_);
    d.setRenderHint(QPainter::Antialiasing);
    d.translate(kDisc / 2, kDisc / 2);
    paintDisc(d, r);
}

void SplashView::paintEvent(QPaintEvent*) {
    // Must come first: the lines below need both images and discFrame_.
    renderCache();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), card_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the disc's centre, the rotation turns the disc in place; the image is
    // then drawn half its size up and left.
    p.translate(discFrame_.center());
    p.rotate(discAngle(Clock::system().now(), reduceMotion_));
    p.drawImage(QPointF(-kDisc / 2, -kDisc / 2), disc_);
}

void SplashView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragged_ = false;
    // Taken in screen coordinates, because positions inside the window shift as the window moves.
    pressGlobal_ = e->globalPosition().toPoint();
    pressWindowPos_ = window()->pos();
}

void SplashView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const QPoint delta = e->globalPosition().toPoint() - pressGlobal_;
    // Travel of 2 across and 1 down is 3 and still a click; 3 and 1 starts a drag. Once begun, a
    // drag stays one even if the pointer returns to its start.
    if (!dragged_ && delta.manhattanLength() < 4) return;
    dragged_ = true;
    // Measured from where the press began and not from the last event, so rounding can't add up.
    window()->move(pressWindowPos_ + delta);
}

void SplashView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    // Cleared before the handler runs, as the handler may close the card.
    pressed_ = false;
    if (!dragged_ && onClick_) onClick_();
}

}  // namespace quavel
