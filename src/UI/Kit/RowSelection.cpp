/*
 * Gives a view's palette its highlight colours at once and again on each change of appearance. The
 * view is the connection's context object, so the connection ends when the view is destroyed.
 */
#include "UI/Kit/RowSelection.h"

#include <QAbstractItemView>

#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel::RowSelection {

void apply(QAbstractItemView& view) {
    const auto colours = [v = &view] {
        QPalette p = v->palette();
        p.setColor(QPalette::Highlight, Theme::selection());
        p.setColor(QPalette::HighlightedText, Theme::text());
        v->setPalette(p);
    };
    colours();
    QObject::connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, &view, colours);
}

}  // namespace quavel::RowSelection
