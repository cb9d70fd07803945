/*
 * Shows how the library's tracks spread over the sample rates and what that means for the output
 * device. A change of tracks runs reloadRates, which refills the rows, derives the summary from
 * them and has the chart repaint; a change in the player runs reloadOutput, which touches only the
 * device and automatic rate texts. The chart holds references to the view's rows and summary, so
 * it has no data to be handed, but it must be told when they change.
 */
#include "UI/Pages/RatesView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

constexpr int kRowHeight = 16;
constexpr int kRowGap = 8;
constexpr int kCardPadding = 18;
constexpr int kLabelWidth = 90;
constexpr int kTextWidth = 120;
constexpr int kGap = 12;

// The chart card: one row per rate, painted.
class RateChart : public QWidget {
public:
    // Both arguments are kept as references: they must be the view's own members, not temporaries,
    // and the view must refill them in place.
    RateChart(const std::vector<RateCount>& rows, const RatesView::Summary& summary, QWidget* parent)
        : QWidget(parent), rows_(rows), summary_(summary) {
        setObjectName(QStringLiteral("rateChart"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const int n = int(rows_.size());
        // Gaps lie only between rows: 3 rows take 36 + 48 + 16 = 100. Without rows the card is
        // just its padding, 36, and max keeps the gap count from going negative.
        return QSize(480, 2 * kCardPadding + n * kRowHeight + std::max(0, n - 1) * kRowGap);
    }
    // The 60 covers the two paddings of 18 and leaves 24 for the bars: 90 + 120 + 24 + 60 = 294.
    QSize minimumSizeHint() const override { return QSize(kLabelWidth + kTextWidth + 2 * kGap + 60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(card, Theme::panel());
        p.setFont(Theme::mono());
        const int barLeft = kCardPadding + kLabelWidth + kGap;
        // What the paddings, the two text columns and their gaps leave for the bars: 210 at a
        // width of 480. The counts then start at 120 + 210 + 12 = 342 and end at 462, just inside
        // the right padding, however long the bars are.
        const double track = std::max(0, width() - 2 * kCardPadding - kLabelWidth - kTextWidth - 2 * kGap);
        int y = kCardPadding;
        for (const RateCount& r : rows_) {
            p.setPen(Theme::text());
            // The text box is 2 taller than the bar above and below, which gives the font room and
            // keeps both centred on the same line.
            p.drawText(QRect(kCardPadding, y - 2, kLabelWidth, kRowHeight + 4), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(r.label));
            // Family 1 takes the accent colour, as does any value other than 0 and 2.
            const QColor fill = r.family == 0 ? Theme::info() : r.family == 2 ? Theme::dsd() : Theme::accent();
            QPainterPath bar;
            bar.addRoundedRect(QRectF(barLeft, y, RatesView::barWidth(track, r.count, summary_.largest), kRowHeight),
                               3, 3);
            p.fillPath(bar, fill);
            p.setPen(Theme::muted());
            p.drawText(QRect(barLeft + int(track) + kGap, y - 2, kTextWidth, kRowHeight + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, RatesView::rowText(r.count, summary_.total));
            y += kRowHeight + kRowGap;
        }
    }

private:
    const std::vector<RateCount>& rows_;
    const RatesView::Summary& summary_;
};

}  // namespace

// Rows of 300 in family 0, 100 in family 1 and 50 in family 2 give largest 300, total 450,
// family44 300 and family48 100: the last row counts in the total but in neither family.
RatesView::Summary RatesView::summarize(const std::vector<RateCount>& rows) {
    Summary s;
    int64_t largest = 0, total = 0;
    for (const RateCount& r : rows) {
        largest = std::max(largest, r.count);
        total += r.count;
        if (r.family == 0) s.family44 += r.count;
        if (r.family == 1) s.family48 += r.count;
    }
    // The floor of 1 keeps the later divisions defined for an empty library, so a total of 1 can
    // also mean no tracks.
    s.largest = std::max<int64_t>(largest, 1);
    s.total = std::max<int64_t>(total, 1);
    return s;
}

// With a width of 210 and a largest count of 400, a count of 100 gives 52.5. A count of 1 among
// 1000 would give 0.21 and is raised to 3 so that its row still shows a bar; a count of 0 gets 3
// too.
double RatesView::barWidth(double width, int64_t count, int64_t largest) {
    return std::max(width * double(count) / double(std::max<int64_t>(largest, 1)), 3.0);
}

QString RatesView::rowText(int64_t count, int64_t total) {
    // 1 of 8 is 12.5 and shows as 13. Rows are rounded on their own, so three equal rows show 33
    // each and add up to 99.
    const double share = std::round(double(count) / double(std::max<int64_t>(total, 1)) * 100.0);
    return QString::fromStdString(PageLook::grouped(count) + "  ·  " + std::to_string(int64_t(share)) + " %");
}

RatesView::RatesView(const PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("RatesView"));
    QVBoxLayout* column = PageLook::scrollingColumn(*this, 20);
    QWidget* page = column->parentWidget();
    column->addWidget(PageLook::heading(PageLook::loc("Frecuencias de tu biblioteca"), page));
    chart_ = new RateChart(rows_, summary_, page);
    column->addWidget(chart_);
    auto* explain = new QVBoxLayout;
    explain->setSpacing(8);
    explain->addWidget(new SectionLabel(PageLook::loc("Qué significa para tu salida"), page));
    family_ = new QLabel(page);
    PageLook::tint(*family_, &Theme::text);
    explain->addWidget(family_);
    device_ = PageLook::mutedLabel(QString(), page);
    device_->setWordWrap(true);
    explain->addWidget(device_);
    autoRate_ = PageLook::mutedLabel(QString(), page);
    autoRate_->setWordWrap(true);
    autoRate_->setMaximumWidth(640);
    explain->addWidget(autoRate_);
    column->addLayout(explain);
    column->addStretch(1);

    // The histogram only changes with the tracks; the player's changes touch the texts below it.
    connect(context_.library, &Library::tracksChanged, this, &RatesView::reloadRates);
    connect(context_.player, &Player::changed, this, &RatesView::reloadOutput);
    // The first fill comes last, because the reloads write to the chart and labels made above.
    reloadRates();
    reloadOutput();
}

void RatesView::reloadRates() {
    rows_ = context_.library->rateHistogram();
    summary_ = summarize(rows_);
    // The chart's vertical policy is Fixed, so its height comes from sizeHint and changes with the
    // number of rows; update covers new counts in the same number of rows.
    chart_->updateGeometry();
    chart_->update();
    // familyText reads summary_, so it has to follow summarize.
    family_->setText(familyText());
}

void RatesView::reloadOutput() {
    const QString device = deviceText();
    device_->setText(device);
    // Without a current device the text is empty, and hiding the label keeps it from leaving a
    // blank line in the column.
    device_->setVisible(!device.isEmpty());
    autoRate_->setText(autoRateText());
}

QString RatesView::familyText() const {
    const auto family = [](int64_t n, const char* one, const char* many) {
        // The raw number picks the singular or plural form, while the text shows it with digit
        // grouping.
        return Loc::plural(n, one, many, {PageLook::grouped(n)});
    };
    // The full stop belongs to the second pair of keys, so the joined line ends as one sentence: 1
    // and 2 tracks read "Familia 44,1 kHz: 1 pista · Familia 48 kHz: 2 pistas." in Spanish.
    return QString::fromStdString(family(summary_.family44, "Familia 44,1 kHz: %@ pista", "Familia 44,1 kHz: %@ pistas") +
                                  " · " +
                                  family(summary_.family48, "Familia 48 kHz: %@ pista.", "Familia 48 kHz: %@ pistas."));
}

QString RatesView::deviceText() const {
    const auto device = context_.player->currentDevice();
    if (!device) return {};
    std::string rates;
    for (double r : device->sampleRates) {
        if (!rates.empty()) rates += ", ";
        rates += FormatText::kHz(r);
    }
    // The arguments fill the marks in order, the device's name first and then its rates.
    return PageLook::loc("%@ acepta: %@.", {device->name, rates});
}

QString RatesView::autoRateText() const {
    // The adjacent literals join into one string, and that whole string is the key given to
    // Loc::translate, so changing a word here changes the key.
    return context_.player->autoRate()
               ? PageLook::loc("Frecuencia automática está activada: Quavel pone el dispositivo a la frecuencia de "
                               "cada pista, así no hay remuestreo. Si una pista supera el máximo del dispositivo, "
                               "elige el mayor múltiplo o divisor entero de su familia.")
               : PageLook::loc("Frecuencia automática está desactivada: todo se remuestrea a la frecuencia fija del "
                               "dispositivo. Actívala en Ajustes → Salida.");
}

}  // namespace quavel
