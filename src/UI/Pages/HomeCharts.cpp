/*
 * Draws the bars and the genre ring by hand with QPainter and keeps their numbers replaceable
 * without rebuilding widgets. BarRow computes its height and its painting from the same fonts and
 * gaps. GenreDonut folds a genre list into slices, hands the ring a reference to them and builds
 * one legend entry per slice. Its update accepts new values only if the slice names match in
 * order, then renews the tooltips and repaints the ring. Ring and tooltips divide by the same
 * total, so their shares agree.
 */
#include "UI/Pages/HomeCharts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PageText.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

// The bar's height in pixels, used by both sizeHint and paintEvent.
constexpr int kBar = 9;

// The ring: each slice an arc clockwise from the top, 1.6° apart.
class Ring : public QWidget {
public:
    Ring(const std::vector<GenreDonut::Slice>& slices, QWidget* parent) : QWidget(parent), slices_(slices) {
        // The slices are the donut's own, read at each paint.
        setFixedHeight(240);
        setMinimumWidth(240);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (slices_.empty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 30 wide and reaches 15 beyond the radius, so 16 leaves one pixel free: at 240
        // by 240 the radius is 104 and the outer edge lies at 119 of 120.
        const double radius = std::min(width(), height()) / 2.0 - 16;
        const QRectF box(width() / 2.0 - radius, height() / 2.0 - radius, 2 * radius, 2 * radius);
        const double total = GenreDonut::total(slices_);
        double start = -90;
        for (const auto& s : slices_) {
            // The total is at least 1, so this never divides by zero. Values 30 and 10 give sweeps
            // of 270 and 90 degrees.
            const double sweep = s.value * 360 / total;
            // A slice narrower than its gaps is left out rather than drawn the long way round.
            if (sweep > GenreDonut::kGap) {
                // Flat caps end the stroke exactly at its angle; caps that stick out by half the
                // pen's width would cover the gap, which is only about 3 pixels at radius 104.
                QPen pen(s.color, 30, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                pen.setMiterLimit(10);
                p.setPen(pen);
                // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degree.
                p.drawArc(box, int(std::lround(-(start + GenreDonut::kGap / 2) * 16)),
                          int(std::lround(-(sweep - GenreDonut::kGap) * 16)));
            }
            // The start moves on by the full sweep even for a slice left out, so the following
            // ones keep their true positions.
            start += sweep;
        }
    }

private:
    // A reference and not a copy: the donut assigns new contents to the same vector, so the ring
    // needs only a repaint to show them.
    const std::vector<GenreDonut::Slice>& slices_;
};

// A legend entry: the colour swatch and the name on up to two lines.
class LegendEntry : public QWidget {
public:
    LegendEntry(const GenreDonut::Slice& slice, QWidget* parent) : QWidget(parent), color_(slice.color) {
        auto* line = new QHBoxLayout(this);
        // The left margin of 24 is the 16-pixel swatch painted below plus a gap of 8.
        line->setContentsMargins(24, 0, 0, 0);
        line->setSpacing(8);
        auto* name = HomeParts::label(slice.name, Fonts::text(13), HomeStyle::fg(), this);
        name->setWordWrap(true);
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2);
        line->addWidget(name, 1, Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(0, 1, 16, 16), 2, 2);
        p.fillPath(swatch, color_);
    }

private:
    QColor color_;
};

}  // namespace

BarRow::BarRow(const QString& title, std::optional<QString> subtitle, double value, double max, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(std::move(subtitle)), value_(value), max_(max) {
    // The height is fixed at the size hint, while the width follows the panel.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// In a bar 200 wide, value 30 of max 120 fills 50, and 150 of 120 is capped at 200. A zero,
// negative or non-finite value fills nothing, and a max of 0 divides by 1 instead.
double BarRow::fillWidth(double width, double value, double max) {
    const double m = max <= 1 ? 1 : max;
    if (!std::isfinite(value) || value <= 0) return 0;
    return std::min(width, width * value / m);
}

void BarRow::setValues(double value, double max) {
    if (value == value_ && max == max_) return;
    value_ = value;
    max_ = max;
    // A repaint is enough, since the size hint does not depend on the values.
    update();
}

// Adds up the lines paintEvent draws: title, 2 and the subtitle if there is one, 6, and the bar.
// With a title 20 high and a subtitle 16 high that is 20 + 18 + 6 + 9 = 53. A gap changed in one
// place must change in the other.
QSize BarRow::sizeHint() const {
    const int text = QFontMetrics(Fonts::text(16, QFont::DemiBold)).height() +
                     (subtitle_ ? 2 + QFontMetrics(Fonts::text(13)).height() : 0);
    return QSize(240, text + 6 + kBar);
}

QSize BarRow::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void BarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = Fonts::text(16, QFont::DemiBold), subFont = Fonts::text(13),
                timeFont = Fonts::mono(12, QFont::DemiBold);
    const QFontMetrics tm(titleFont), sm(subFont), dm(timeFont);
    const QString time = QString::fromStdString(PageText::durationText(value_));
    const int timeWidth = dm.horizontalAdvance(time);
    // The time is measured first and keeps its full width; title and subtitle are elided to what
    // remains after a 10-pixel gap, never below 0.
    const int textWidth = std::max(0, width() - timeWidth - 10);
    p.setFont(titleFont);
    p.setPen(HomeStyle::fg());
    p.drawText(QRect(0, 0, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title_, Qt::ElideRight, textWidth));
    p.setFont(timeFont);
    p.drawText(QRect(width() - timeWidth, 0, timeWidth, tm.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    int y = tm.height();
    if (subtitle_) {
        p.setFont(subFont);
        p.setPen(HomeStyle::muted());
        p.drawText(QRect(0, y + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(*subtitle_, Qt::ElideRight, textWidth));
        y += 2 + sm.height();
    }
    y += 6;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, y, width(), kBar), kBar / 2.0, kBar / 2.0);
    p.fillPath(track, QColor(255, 255, 255, 18));
    const double fill = fillWidth(width(), value_, max_);
    if (fill > 0) {
        QPainterPath bar;
        // The corner radius shrinks with a narrow fill: 4 pixels wide gives 2 instead of 4.5.
        bar.addRoundedRect(QRectF(0, y, fill, kBar), std::min(kBar / 2.0, fill / 2), kBar / 2.0);
        p.fillPath(bar, HomeStyle::bar(QRectF(0, y, fill, kBar)));
    }
}

// Eight genres give five slices and one that sums the last three. The list is taken in the order
// given, so it must come largest first for the five to be the largest.
std::vector<GenreDonut::Slice> GenreDonut::slices(const std::vector<ListeningBreakdown::Entry>& genres) {
    std::vector<Slice> out;
    double rest = 0;
    for (size_t i = 0; i < genres.size(); ++i) {
        if (i < 5 || genres.size() < 6)
            out.push_back({QString::fromStdString(genres[i].name), genres[i].seconds, HomeStyle::series((long long)i)});
        else
            rest += genres[i].seconds;
    }
    if (rest > 0) {
        QColor gray(Qt::gray);
        gray.setAlphaF(0.6f);
        out.push_back({PageLook::loc("Otros"), rest, gray});
    }
    return out;
}

// Each share is rounded alone, so the shares need not add up to 100: three equal slices show 33
// each. The total must not be 0, which total() ensures.
long long GenreDonut::percent(double value, double total) { return std::llround(value * 100 / total); }

double GenreDonut::total(const std::vector<Slice>& slices) {
    double sum = 0;
    for (const auto& s : slices) sum += s.value;
    return std::max(sum, 1.0);
}

GenreDonut::GenreDonut(const std::vector<ListeningBreakdown::Entry>& genres, QWidget* parent)
    : QWidget(parent), slices_(slices(genres)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(26);
    // The ring gets the member itself, already filled by the initializer list, and not the
    // constructor's argument.
    ring_ = new Ring(slices_, this);
    column->addWidget(ring_);
    auto* legend = new QGridLayout;
    legend->setHorizontalSpacing(12);
    legend->setVerticalSpacing(10);
    // Two columns of at least 120 points fit every panel width the card gives.
    for (size_t i = 0; i < slices_.size(); ++i) {
        auto* entry = new LegendEntry(slices_[i], this);
        legend_.push_back(entry);
        // Fills row by row: the third slice, index 2, lands in row 1, column 0.
        legend->addWidget(entry, int(i / 2), int(i % 2));
    }
    column->addLayout(legend);
    tips();
}

// Relies on legend_ and slices_ having the same length and order. The constructor sets this up and
// update keeps it by refusing any other set of names.
void GenreDonut::tips() {
    const double sum = total(slices_);
    for (size_t i = 0; i < slices_.size(); ++i)
        legend_[i]->setToolTip(HomeParts::plainTip(
            QStringLiteral("%1: %2 %").arg(slices_[i].name).arg(percent(slices_[i].value, sum))));
}

// The legend's names and colours are fixed when built, and a colour follows from the slice's
// position. Two genres trading places, or the rest slice appearing, therefore returns false and
// leaves everything as it was.
bool GenreDonut::update(const std::vector<ListeningBreakdown::Entry>& genres) {
    std::vector<Slice> next = slices(genres);
    if (next.size() != slices_.size() ||
        !std::equal(next.begin(), next.end(), slices_.begin(), [](const Slice& a, const Slice& b) { return a.name == b.name; }))
        return false;
    slices_ = std::move(next);
    // Both steps read slices_, so they come after the new values are in.
    tips();
    ring_->update();
    return true;
}

}  // namespace quavel
