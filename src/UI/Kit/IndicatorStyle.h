#pragma once
// The program's widget style: Fusion, except that the rings of radio buttons
// and the boxes of check boxes keep an outline that shows on a dark window
// (Fusion draws it a little darker than the window, which on a dark one is
// all but black on black). Main thread.

#include <QProxyStyle>

namespace quavel {

class IndicatorStyle : public QProxyStyle {
public:
    IndicatorStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace quavel
