#pragma once
// The listening breakdown's two charts: BarRow, a title (and subtitle) with
// a listening time over a bar as long as its share of the largest value; and
// GenreDonut, a ring of the five largest genres and the rest as "Otros", with
// a legend. Main thread.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Library/ListeningBreakdown.h"

namespace quavel {

class BarRow : public QWidget {
    Q_OBJECT
public:
    BarRow(const QString& title, std::optional<QString> subtitle, double value, double max, QWidget* parent = nullptr);

    // The fill's width in a bar `width` wide: value / max of it, max below 1 counting as 1.
    static double fillWidth(double width, double value, double max);
    double value() const { return value_; }
    void setValues(double value, double max);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<QString> subtitle_;
    double value_, max_;
};

class GenreDonut : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 1.6;  // degrees between slices

    struct Slice {
        QString name;
        double value = 0;
        QColor color;
    };
    // The first 5 genres, then the rest together as "Otros" when above 0.
    static std::vector<Slice> slices(const std::vector<ListeningBreakdown::Entry>& genres);
    // A slice's share in whole percent, halves away from zero.
    static long long percent(double value, double total);
    // The sum of the slices, at least 1.
    static double total(const std::vector<Slice>& slices);

    explicit GenreDonut(const std::vector<ListeningBreakdown::Entry>& genres, QWidget* parent = nullptr);
    const std::vector<Slice>& shown() const { return slices_; }
    // Takes new values for the same slices; false (and nothing changed) when the slices differ.
    bool update(const std::vector<ListeningBreakdown::Entry>& genres);

private:
    void tips();

    std::vector<Slice> slices_;
    QWidget* ring_;
    std::vector<QWidget*> legend_;
};

}  // namespace quavel
