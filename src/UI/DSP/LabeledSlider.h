#pragma once
// One slider row of the DSP editors: the caption (58 px), a continuous gold
// slider over the range, and the value as text with its unit (70 px, right
// aligned). Every movement of the thumb emits moved() at once; setValue()
// from outside never emits, so the row can follow the chain during a drag.
// Main thread.

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace quavel {

class GoldSlider;

class LabeledSlider : public QWidget {
    Q_OBJECT
public:
    using Display = std::function<QString(double)>;

    // title: already translated; format: printf pattern for one double, used
    // unless display is given.
    LabeledSlider(const QString& title, double lower, double upper, const QString& unit, std::string format,
                  Display display = {}, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    QString title() const;
    QString valueText() const;
    GoldSlider* slider() const { return slider_; }

    // t = display(value) or the formatted value; then " unit" when unit is not empty.
    static QString valueText(double value, const std::string& format, const QString& unit, const Display& display);

signals:
    void moved(double value);

private:
    std::string format_;
    QString unit_;
    Display display_;
    QLabel* title_;
    GoldSlider* slider_;
    QLabel* value_;
};

}  // namespace quavel
