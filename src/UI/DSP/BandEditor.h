#pragma once
// One band of a parametric EQ: its switch, filter type and removal, then its
// frequency on a logarithmic slider (20 Hz … 20 kHz), its gain (only for the
// types that use one) and its Q. Each control writes the band back through
// its binding at once. Main thread.

#include <QWidget>

#include <functional>

#include "Records/DSPSettings.h"
#include "UI/DSP/Binding.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace quavel {

class LabeledSlider;

class BandEditor : public QWidget {
    Q_OBJECT
public:
    BandEditor(Binding<EQBand> band, std::function<void()> onDelete, QWidget* parent = nullptr);

    // Shows the band as it is now, without writing anything.
    void refresh();

    // The slider position of a stored frequency: log10 of it, held to 20 Hz … 20 kHz
    // (a stored value of 0, a negative one or NaN shows at the low end).
    static double sliderPosition(double frequency);
    // The frequency text of a slider position: 10^p in whole hertz.
    static QString frequencyText(double position);

    QCheckBox* enabledBox() const { return enabled_; }
    QComboBox* typeBox() const { return type_; }
    QToolButton* deleteButton() const { return delete_; }
    LabeledSlider* frequencyRow() const { return frequency_; }
    LabeledSlider* gainRow() const { return gain_; }
    LabeledSlider* qRow() const { return q_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Binding<EQBand> band_;
    QCheckBox* enabled_;
    QComboBox* type_;
    QToolButton* delete_;
    LabeledSlider* frequency_;
    LabeledSlider* gain_;
    LabeledSlider* q_;
};

}  // namespace quavel
