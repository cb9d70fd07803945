#include "UI/Kit/IndicatorStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

// Fusion outlines an indicator with the window's colour made 1.4 times
// darker; on a dark window the outline is drawn from this colour instead.
constexpr int kFusionDarker = 140;

// `option`, of its own kind (Fusion tells a button's from an item view's), with the outline's colour.
template <typename Option>
void drawOutlined(const QStyle& style, QStyle::PrimitiveElement element, const Option& option, QPainter* painter,
                  const QWidget* widget) {
    Option outlined(option);
    const QColor ring = option.palette.color(QPalette::Disabled, QPalette::Text);
    outlined.palette.setColor(QPalette::Window, ring.lighter(kFusionDarker));
    style.drawPrimitive(element, &outlined, painter, widget);
}

}  // namespace

IndicatorStyle::IndicatorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if ((element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) || !Theme::isDark(option->palette))
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const QStyle& fusion = *baseStyle();
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        drawOutlined(fusion, element, *button, painter, widget);
    else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
        drawOutlined(fusion, element, *item, painter, widget);
    else
        drawOutlined(fusion, element, *option, painter, widget);
}

}  // namespace quavel
