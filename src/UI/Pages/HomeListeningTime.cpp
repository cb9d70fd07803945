/*
 * Shows listening time as one total next to a hand-painted grid of weeks and days. setWeeks copies
 * the data into weeks_, which the grid reads by reference, so a change needs only a repaint of the
 * grid and a new text for the total. The grid derives its columns from its current width through
 * pitch, dayWidth and daysLeft, and painting and tooltips share that geometry, so what the pointer
 * hits matches what is drawn.
 */
#include "UI/Pages/HomeListeningTime.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Records/SessionLocale.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PageText.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/ReflowLayout.h"

namespace quavel {
namespace {

constexpr int kHeader = 28;
constexpr int kSummaryWidth = 340;
// Indexed by grid row in WeekGrid::event, so there must be a name for each of the
// ListeningWeeks::kWeeks rows, in the order of the rows.
const char* const kWeekNames[] = {"Esta semana", "La semana pasada", "Hace 2 semanas", "Hace 3 semanas"};

QFont caption() {
    QFont f = Fonts::mono(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return f;
}

// The grid of weeks: a header of day letters, then per week a bar with its
// total and seven dots, with rules between; tooltips name the week or the day's time.
class WeekGrid : public QWidget {
public:
    explicit WeekGrid(const ListeningWeeks& weeks, QWidget* parent) : QWidget(parent), weeks_(weeks) {
        // The smallest width is 7 × 24 + 90 = 258 and the height 28 + 4 × 57 = 256, each row being
        // a 1 px rule and 56 px of content. The 4 stands for the rows that paintEvent draws, so it
        // has to follow ListeningWeeks::kWeeks.
        setMinimumSize(7 * (kNarrowDay + kNarrowGap) + kNarrowBars, kHeader + 4 * (1 + HomeListeningTime::kRowHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {7 * (HomeListeningTime::kDayWidth + 10) + 200, minimumHeight()};
    }

protected:
    // Narrow, the day columns and their gaps give up width before the bars do.
    static constexpr int kNarrowDay = 20;
    static constexpr int kNarrowGap = 4;
    static constexpr int kNarrowBars = 90;
    // Distance from one day column to the next, between 24 and 50. The 10 is added because the
    // last column needs no gap after it: at width 360 this gives (360 - 90 + 10) / 7 = 40.
    int pitch() const {
        return std::clamp((width() - kNarrowBars + 10) / 7, kNarrowDay + kNarrowGap, HomeListeningTime::kDayWidth + 10);
    }
    // The gap stays 10 until the columns are down to 20 wide; below a pitch of 30 only the gap
    // shrinks.
    int dayWidth() const { return std::clamp(pitch() - 10, kNarrowDay, HomeListeningTime::kDayWidth); }
    // Left edge of the first day column, set so that the last one ends exactly at the right edge.
    // At width 550 the pitch is 50 and the column 40, which gives 550 - 350 + 10 = 210 and leaves
    // barCell 200.
    int daysLeft() const { return width() - 7 * pitch() + (pitch() - dayWidth()); }
    double barCell() const { return daysLeft() - 10; }
    // Centre of a day's dot, used for drawing and for the tooltip's hit test. Row 0 has its centre
    // at 28 + 1 + 28 = 57, and each further week adds 57.
    QPointF dayCentre(int week, int day) const {
        return {daysLeft() + day * pitch() + dayWidth() / 2.0,
                kHeader + week * (1 + HomeListeningTime::kRowHeight) + 1 + HomeListeningTime::kRowHeight / 2.0};
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(caption());
        p.setPen(HomeStyle::muted());
        p.drawText(QRect(0, 0, 200, kHeader - 10), Qt::AlignLeft | Qt::AlignVCenter, PageLook::loc("SEMANA"));
        p.setFont(Fonts::mono(12, QFont::DemiBold));
        // The week's days from Monday, as the session's language abbreviates them to one letter.
        const QLocale locale = SessionLocale::qt();
        // QLocale numbers the days from 1 for Monday to 7 for Sunday, hence d + 1; the columns of
        // weeks_.cells follow the same order from 0.
        for (int d = 0; d < 7; ++d)
            p.drawText(QRectF(dayCentre(0, d).x() - dayWidth() / 2.0, 0, dayWidth(), kHeader - 10),
                       Qt::AlignCenter, locale.dayName(d + 1, QLocale::NarrowFormat));
        const double weekMax = weeks_.weekMax(), dayMax = weeks_.dayMax();
        for (int w = 0; w < ListeningWeeks::kWeeks; ++w) {
            const int top = kHeader + w * (1 + HomeListeningTime::kRowHeight);
            p.fillRect(QRect(0, top, width(), 1), HomeStyle::line());
            const double total = weeks_.week(w);
            const double mid = top + 1 + HomeListeningTime::kRowHeight / 2.0;
            const double bar = HomeListeningTime::barWidth(barCell(), total, weekMax);
            const QRectF barBox(0, mid - 11, bar, 22);
            QPainterPath capsule;
            capsule.addRoundedRect(barBox, 11, 11);
            p.fillPath(capsule, HomeStyle::bar(barBox));
            p.setFont(Fonts::mono(13));
            p.setPen(HomeStyle::fg());
            // The total follows its bar and takes what is left of the cell. With a cell of 200 the
            // longest bar is 124, so its text starts at 134 and has 66.
            p.drawText(QRectF(bar + 10, mid - 12, std::max(0.0, barCell() - bar - 10), 24), Qt::AlignLeft | Qt::AlignVCenter,
                       total > 0 ? QString::fromStdString(PageText::durationText(total)) : QStringLiteral("—"));
            for (int d = 0; d < 7; ++d) {
                const double v = weeks_.cells[size_t(w)][size_t(d)];
                // In narrow columns the dots keep their proportions within the column.
                const double size = HomeListeningTime::dotSize(v, dayMax) *
                                    std::min(1.0, double(dayWidth()) / HomeListeningTime::kDayWidth);
                const QPointF c = dayCentre(w, d);
                const QRectF dot(c.x() - size / 2, c.y() - size / 2, size, size);
                QPainterPath circle;
                circle.addEllipse(dot);
                if (v > 0) {
                    p.fillPath(circle, HomeStyle::grad(dot));
                } else {
                    QColor faint = HomeStyle::muted();
                    faint.setAlphaF(0.35f);
                    p.fillPath(circle, faint);
                }
            }
        }
    }

    bool event(QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return QWidget::event(e);
        const QPoint at = static_cast<QHelpEvent*>(e)->pos();
        QString tip;
        const int w = (at.y() - kHeader) / (1 + HomeListeningTime::kRowHeight);
        // The test against kHeader is needed because integer division rounds towards zero: y = 10
        // gives (10 - 28) / 57 = 0, which would name the first week while the pointer is over the
        // header.
        if (at.y() >= kHeader && w >= 0 && w < ListeningWeeks::kWeeks) {
            if (at.x() < daysLeft() - 10) {
                tip = PageLook::loc(kWeekNames[w]);
            } else {
                // The whole column counts for the full height of the row, so even a tiny dot is
                // easy to hit. A day without listening leaves the tip empty, which hides any
                // tooltip still showing.
                for (int d = 0; d < 7; ++d)
                    if (std::abs(at.x() - dayCentre(w, d).x()) <= dayWidth() / 2.0) {
                        const double v = weeks_.cells[size_t(w)][size_t(d)];
                        if (v > 0) tip = QString::fromStdString(PageText::durationText(v));
                    }
            }
        }
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        return true;
    }

private:
    // Belongs to the HomeListeningTime that owns this grid. Its members are gone before its child
    // widgets are deleted, so a destructor here must not read this.
    const ListeningWeeks& weeks_;
};

// The total's column: 340 wide beside the weeks, as narrow as the page above them.
class Summary : public QWidget {
public:
    using QWidget::QWidget;
    // Sets a lower bound for the width only; the 0 leaves the height to the content.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo({kSummaryWidth, 0}); }
};

}  // namespace

HomeListeningTime::HomeListeningTime(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ListeningTimeSection"));
    auto* column = HomeParts::cardColumn(*this, 18);
    QWidget* card = column->parentWidget();
    column->addWidget(new SectionTitle(PageLook::loc("Últimas 4 semanas"), PageLook::loc("Tiempo de escucha"), card));
    column->addWidget(HomeParts::rule(card));
    // The total beside the weeks, or above them on a narrow page.
    auto* body = new ReflowLayout(60, 28);
    auto* summary = new Summary(card);
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(14);
    auto* clock = new QLabel(summary);
    clock->setPixmap(Symbols::pixmap("clock", 56, HomeStyle::muted(), devicePixelRatioF()));
    clock->setAlignment(Qt::AlignCenter);
    summaryColumn->addWidget(clock);
    QFont big = Fonts::text(72, QFont::Black);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -1.6);
    total_ = new GradientText(QString::fromStdString(PageText::durationText(0)), big, Qt::AlignHCenter, summary);
    summaryColumn->addWidget(total_);
    auto* under = HomeParts::label(PageLook::loc("TIEMPO DE ESCUCHA EN LAS ÚLTIMAS 4 SEMANAS"), caption(),
                                   HomeStyle::muted(), summary);
    under->setAlignment(Qt::AlignCenter);
    under->setWordWrap(true);
    summaryColumn->addWidget(under);
    body->addPart(summary, 0, Qt::AlignVCenter);
    grid_ = new WeekGrid(weeks_, card);
    body->addPart(grid_, 1, Qt::AlignVCenter);
    column->addLayout(body);
    note_ = HomeParts::label(PageLook::loc("Quavel apunta desde hoy cuánto escuchas cada día; esta sección se irá llenando."),
                             Fonts::text(14), HomeStyle::muted(), card);
    note_->setWordWrap(true);
    column->addWidget(note_);
}

void HomeListeningTime::setWeeks(const ListeningWeeks& weeks) {
    // The shown text is compared as well, so equal weeks still refresh the label when their total
    // would now be written differently.
    if (weeks == weeks_ && total_->text() == totalText()) return;
    weeks_ = weeks;
    total_->setText(totalText());
    note_->setHidden(weeks_.total() != 0);
    grid_->update();
}

QString HomeListeningTime::totalText() const { return QString::fromStdString(PageText::durationText(weeks_.total())); }

// isHidden reports the explicit choice made in setWeeks, so the answer also holds while the page
// itself is not on screen, when isVisible would be false.
bool HomeListeningTime::showsNote() const { return !note_->isHidden(); }

// The largest week takes 62 % so that room remains for the total beside it. In a cell of 200, half
// the largest week gives 62, and very short weeks stop at 16.
double HomeListeningTime::barWidth(double width, double week, double weekMax) {
    return std::max(width * 0.62 * week / weekMax, 16.0);
}

// The square root makes the dot's area, not its diameter, follow the time: a quarter of the
// longest day gives 0.5 × 26 + 6 = 19 against 32. dayMax is not used for a day without listening,
// so it may then be zero.
double HomeListeningTime::dotSize(double seconds, double dayMax) {
    return seconds > 0 ? std::sqrt(seconds / dayMax) * 26 + 6 : 5;
}

}  // namespace quavel
