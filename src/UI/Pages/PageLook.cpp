/*
 * Builds the shared look of the library pages and keeps its colours in step with the theme.
 * Backgrounds and label colours go through a closure that runs at once and again on
 * appearanceChanged, so the owners of a heading, muted label or scrolling page need not recolour
 * it. The text and grid helpers keep no state.
 */
#include "UI/Pages/PageLook.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel::PageLook {

void paintBackground(QWidget& widget) {
    auto apply = [w = &widget] {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Theme::bg());
        p.setColor(QPalette::Base, Theme::bg());
        w->setPalette(p);
    };
    widget.setAutoFillBackground(true);
    apply();
    // The widget is the connection's context, so the closure and its raw pointer are dropped when
    // the widget is destroyed.
    QObject::connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, &widget, apply);
}

void tint(QLabel& label, QColor (*color)()) {
    auto apply = [l = &label, color] {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color());
        l->setPalette(p);
    };
    apply();
    QObject::connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, &label, apply);
}

QVBoxLayout* scrollingColumn(QWidget& host, int spacing) {
    paintBackground(host);
    auto* outer = new QVBoxLayout(&host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    paintBackground(*page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(spacing);
    // The page must have its layout before setWidget; with a layout added later it would not show
    // in the scroll area.
    scroll->setWidget(page);
    return column;
}

FittedTitle* heading(const QString& text, QWidget* parent) {
    auto* label = new FittedTitle(1, parent);
    label->setObjectName(QStringLiteral("pageHeading"));
    label->setFont(Fonts::text(26, QFont::DemiBold));
    label->setFullText(text);
    tint(*label, &Theme::text);
    return label;
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::text(13));
    tint(*label, &Theme::muted);
    return label;
}

QString loc(const char* key, const std::vector<std::string>& args) {
    return QString::fromStdString(Loc::translate(key, args));
}

// n columns need n * min + (n - 1) * gap, hence the gap added before dividing: 1000 wide with min
// 160, max 220 and gap 20 gives 1020 / 180 = 5 columns of (1000 - 80) / 5 = 184. Room under min
// still gives one column of min.
Columns columns(int contentWidth, int min, int max, int gap) {
    Columns c;
    c.count = std::max(1, (contentWidth + gap) / (min + gap));
    c.width = std::min(max, std::max(min, (contentWidth - gap * (c.count - 1)) / c.count));
    return c;
}

std::string grouped(int64_t n) { return SessionLocale::qt().toString(qlonglong(n)).toStdString(); }

}  // namespace quavel::PageLook
