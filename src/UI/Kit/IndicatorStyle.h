#pragma once
// The program's widget style: Fusion, except that
// - the rings of radio buttons and the boxes of check boxes keep an outline
//   that shows on a dark window (Fusion draws it a little darker than the
//   window, which on a dark one is all but black on black);
// - a control the keyboard moved to (a line edit also when clicked) wears the
//   focus ring (`FocusRing`): Fusion's own hint is a faint line that vanishes
//   on a dark window; a scroll area without a frame wears it over its edge,
//   and a page that scrolls shows the control the keyboard moves to;
// - the controls whose pictures Fusion keeps (table headers, buttons,
//   sliders, combo and spin boxes) are drawn with one palette for each set of
//   colours, so a page built anew finds the pictures kept for the last one;
// - a tool button that opens a menu and shows a text beside its icon draws
//   its arrow after the text, on the text's line, not in its corner below it.
// Main thread.

#include <QProxyStyle>

class QStyleOptionToolButton;

#include "UI/Kit/SharedPalettes.h"

namespace quavel {

class IndicatorStyle : public QProxyStyle {
public:
    IndicatorStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;

private:
    // A tool button whose menu's arrow is drawn after its text, on the text's line.
    static bool arrowBesideText(const QStyleOptionToolButton& button);

    mutable SharedPalettes palettes_;
};

}  // namespace quavel
