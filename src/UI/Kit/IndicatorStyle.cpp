#include "UI/Kit/IndicatorStyle.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include "UI/Kit/FocusRing.h"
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

// Draws with a copy of `option` holding the kept palette of its colours, if
// `option` is an `Option`.
template <typename Option, typename Draw>
bool drawShared(SharedPalettes& palettes, const QStyleOption* option, const Draw& draw) {
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed) return false;
    Option copy(*typed);
    copy.palette = palettes.shared(typed->palette);
    draw(&copy);
    return true;
}

// Draws `option` through `draw`, with the kept palette of its colours where
// its kind is one Fusion keeps pictures of (its cache key holds the palette's).
template <typename Draw>
void drawWithSharedPalette(SharedPalettes& palettes, const QStyleOption* option, const Draw& draw) {
    if (drawShared<QStyleOptionHeaderV2>(palettes, option, draw) || drawShared<QStyleOptionHeader>(palettes, option, draw) ||
        drawShared<QStyleOptionButton>(palettes, option, draw) || drawShared<QStyleOptionSlider>(palettes, option, draw) ||
        drawShared<QStyleOptionComboBox>(palettes, option, draw) ||
        drawShared<QStyleOptionSpinBox>(palettes, option, draw))
        return;
    if (option->type == QStyleOption::SO_Default && drawShared<QStyleOption>(palettes, option, draw)) return;
    draw(option);
}

}  // namespace

IndicatorStyle::IndicatorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (element == PE_FrameFocusRect && (qobject_cast<const QAbstractButton*>(widget) ||
                                         qobject_cast<const QTabBar*>(widget))) {
        // Fusion's hint around a label; the ring below takes its place. A
        // button drawn by a style sheet gets here only, so it is ringed here.
        // Its own palette holds the sheet's colours: the ring is coloured from its window's.
        if (widget->testAttribute(Qt::WA_StyleSheetTarget) && FocusRing::keyboardOn(*option)) {
            const auto* push = qobject_cast<const QPushButton*>(widget);
            FocusRing::paint(painter, widget->rect(), FocusRing::colour(widget->window()->palette(), push && push->isDefault()));
        }
        return;
    }
    if (element == PE_FrameLineEdit) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (FocusRing::keyboardOn(*option, true)) FocusRing::paint(painter, option->rect, FocusRing::colour(option->palette));
        return;
    }
    if (element == PE_PanelButtonCommand) {
        drawWithSharedPalette(palettes_, option, [&](const QStyleOption* o) {
            QProxyStyle::drawPrimitive(element, o, painter, widget);
        });
        return;
    }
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

void IndicatorStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element == CE_HeaderSection || element == CE_PushButtonBevel)
        drawWithSharedPalette(palettes_, option, [&](const QStyleOption* o) {
            QProxyStyle::drawControl(element, o, painter, widget);
        });
    else
        QProxyStyle::drawControl(element, option, painter, widget);
    switch (element) {
    case CE_PushButton:
    case CE_CheckBox:
    case CE_RadioButton:
    case CE_TabBarTab:
        if (FocusRing::keyboardOn(*option)) {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
            FocusRing::paint(painter, option->rect, FocusRing::colour(option->palette, isDefault));
        }
        break;
    case CE_ShapedFrame:
        // A list's or a table's frame; the frame of a plain box never takes the focus.
        if (FocusRing::keyboardOn(*option) && qobject_cast<const QAbstractScrollArea*>(widget))
            FocusRing::paint(painter, option->rect, FocusRing::colour(option->palette));
        break;
    default:
        break;
    }
}

void IndicatorStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A list, a table or a page that scrolls, drawn without a frame, wears the ring over its edge.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) FocusRing::showOver(*area);
    // A page that scrolls shows the control the keyboard moves to.
    if (auto* page = qobject_cast<QScrollArea*>(widget)) FocusRing::keepInView(*page);
}

int IndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    // A framed list's frame holds the whole ring: its view would cover a second pixel.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget)) return std::max(base, 2);
    return base;
}

QSize IndicatorStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const {
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ToolButton && option) {
        // Room for the menu's arrow after the text.
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (button && arrowBesideText(*button)) out.rwidth() += pixelMetric(PM_MenuButtonIndicator, option, widget);
    }
    return out;
}

bool IndicatorStyle::arrowBesideText(const QStyleOptionToolButton& button) {
    return (button.features & QStyleOptionToolButton::HasMenu) &&
           !(button.features & QStyleOptionToolButton::MenuButtonPopup) &&
           button.toolButtonStyle == Qt::ToolButtonTextBesideIcon && !button.text.isEmpty();
}

void IndicatorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
    const auto* tool = control == CC_ToolButton ? qstyleoption_cast<const QStyleOptionToolButton*>(option) : nullptr;
    if (tool && arrowBesideText(*tool)) {
        // A button with a menu and a text beside its icon: the arrow follows
        // the text, on its line (Fusion puts it in the corner, below the text).
        QStyleOptionToolButton plain(*tool);
        plain.features &= ~QStyleOptionToolButton::HasMenu;
        drawComplexControl(control, &plain, painter, widget);
        const int side = pixelMetric(PM_MenuButtonIndicator, option, widget) - 6;
        // Centred on the middle of the text's capitals, as the text is centred on the button.
        const QFontMetrics metrics(tool->font);
        const int line = tool->rect.top() + (tool->rect.height() - metrics.height()) / 2 + metrics.ascent() -
                         int(metrics.capHeight()) / 2;
        QStyleOptionToolButton arrow(*tool);
        arrow.rect = visualRect(tool->direction, tool->rect,
                                QRect(tool->rect.right() - side - 4, line - side / 2, side, side));
        drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        return;
    }
    if (control == CC_Slider || control == CC_ScrollBar || control == CC_ComboBox || control == CC_SpinBox)
        drawWithSharedPalette(palettes_, option, [&](const QStyleOption* o) {
            QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(o), painter, widget);
        });
    else
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    if ((control == CC_ComboBox || control == CC_SpinBox || control == CC_ToolButton) &&
        FocusRing::keyboardOn(*option, control == CC_SpinBox))
        FocusRing::paint(painter, option->rect, FocusRing::colour(option->palette));
}

}  // namespace quavel
