#pragma once
// The sample-rates screen: a bar chart of how many tracks the library holds
// at each rate (44.1 kHz family, 48 kHz family, DSD), the two family
// counts, the rates the current output device accepts, and what the
// automatic rate setting does about it. Redrawn from the library and the
// player when they publish a change. Main thread.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "Library/RateHistogram.h"
#include "UI/Pages/PageContext.h"

class QLabel;

namespace quavel {

class RatesView : public QWidget {
    Q_OBJECT
public:
    struct Summary {
        int64_t largest = 1;   // at least 1
        int64_t total = 1;     // at least 1
        int64_t family44 = 0;
        int64_t family48 = 0;
    };
    static Summary summarize(const std::vector<RateCount>& rows);
    // A bar's width in a track of `width`: in proportion to the largest count, never under 3.
    static double barWidth(double width, int64_t count, int64_t largest);
    // "1.234  ·  56 %": the grouped count and the share rounded half away from zero.
    static QString rowText(int64_t count, int64_t total);

    explicit RatesView(const PageContext& context, QWidget* parent = nullptr);

    const std::vector<RateCount>& rows() const { return rows_; }
    QString familyText() const;
    QString deviceText() const;
    QString autoRateText() const;

private:
    void reloadRates();
    void reloadOutput();

    PageContext context_;
    std::vector<RateCount> rows_;
    Summary summary_;
    QWidget* chart_;
    QLabel* family_;
    QLabel* device_;
    QLabel* autoRate_;
};

}  // namespace quavel
