#pragma once
// The home page's card "Tiempo de escucha": the listening time of the last
// four ISO weeks as one large total, a bar per week and a dot per day whose
// size grows with the time listened that day. Main thread.

#include <QWidget>

#include "Library/ListeningWeeks.h"

class QLabel;

namespace quavel {

class GradientText;

class HomeListeningTime : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDayWidth = 40;
    static constexpr int kRowHeight = 56;

    explicit HomeListeningTime(QWidget* parent = nullptr);

    void setWeeks(const ListeningWeeks& weeks);
    const ListeningWeeks& weeks() const { return weeks_; }
    QString totalText() const;
    bool showsNote() const;

    // A week's bar in a cell `width` wide: 62 % of it for the largest week, at least 16.
    static double barWidth(double width, double week, double weekMax);
    // A day's dot: √(v / max) × 26 + 6 when listened, else 5.
    static double dotSize(double seconds, double dayMax);

private:
    ListeningWeeks weeks_;
    GradientText* total_;
    QWidget* grid_;
    QLabel* note_;
};

}  // namespace quavel
