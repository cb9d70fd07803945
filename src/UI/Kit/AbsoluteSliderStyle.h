#pragma once
// A slider style under which a press on the groove puts the knob there and
// starts a drag, instead of stepping by a page. Main thread.

#include <QProxyStyle>

namespace quavel {

class AbsoluteSliderStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace quavel
