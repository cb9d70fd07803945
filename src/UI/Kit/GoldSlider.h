#pragma once
// The gold drag slider of the player windows: a faint groove (white on a dark
// background, black on a light one, after the palette's window colour), a gold fill up
// to the knob's centre and a lit gold knob that grows by 12 % while dragged.
// A press anywhere in its frame starts a drag; every movement writes the value
// (valueChanged, never rounded or stepped) and the release emits dragEnded
// once with the value then held. A click without movement is a drag of length
// zero. The caller decides what a drag means: the volume slider writes each
// value, a seek bar seeks only on dragEnded. setValue from outside never
// emits. Main thread.

#include <QWidget>

#include "UI/Kit/SliderGeometry.h"

namespace quavel {

class GoldSlider : public QWidget {
    Q_OBJECT
public:
    // knob: the knob's diameter; track: the groove's thickness.
    GoldSlider(double lower, double upper, double knob, double track, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shown as given: a value outside the range draws the knob at the nearer
    // end and is left as it is until the user drags.
    void setValue(double value);
    void setRange(double lower, double upper);
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    bool dragging() const { return dragging_; }
    SliderGeometry geometryNow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);
    void dragEnded(double value);

protected:
    // For a slider that handles the pointer its own way: sets a value the
    // user chose (held to the range) and emits valueChanged; the knob's look
    // while dragged.
    void choose(double value);
    void setDragging(bool on);

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double x);

    double lower_, upper_, knob_, track_;
    double value_ = 0;
    double shown_ = 0;  // the value the knob was last drawn or asked to be drawn at
    bool dragging_ = false;
};

}  // namespace quavel
