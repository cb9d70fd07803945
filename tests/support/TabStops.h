#pragma once
// With the keyboard alone: the stops Tab goes through in a window, and the
// check that Tab stops on every control shown, and only on controls (a stop
// on a bare container shows nothing, and the user is lost).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <set>
#include <string>
#include <vector>

namespace quavel::test {

inline bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

inline std::string describe(const QWidget* w) {
    std::string out = w->metaObject()->className();
    if (!w->objectName().isEmpty()) out += " " + w->objectName().toStdString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) out += " \"" + b->text().toStdString() + "\"";
    return out;
}

// The focus stops Tab goes through, from the window's focus until it comes back.
inline std::vector<QWidget*> tabStops(QWidget* window) {
    std::vector<QWidget*> stops;
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
        QTest::keyClick(window, Qt::Key_Tab);
    for (int i = 0; i < 100; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != window) break;
        if (!stops.empty() && focus == stops.front()) break;
        stops.push_back(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return stops;
}

// Every stop is a control, and every control shown and enabled is a stop
// (a control that is part of another, a spin box's field, counts as it).
inline void expectEveryControlAndOnlyControls(QWidget* window, const std::string& what) {
    const std::vector<QWidget*> stops = tabStops(window);
    ASSERT_FALSE(stops.empty()) << what;
    std::set<const QWidget*> reached;
    for (QWidget* stop : stops) {
        EXPECT_TRUE(isControl(stop)) << what << ": Tab stops on " << describe(stop);
        for (const QWidget* w = stop; w && w != window; w = w->parentWidget()) reached.insert(w);
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!isControl(w) || !w->isVisibleTo(window) || !w->isEnabled() || !w->isVisible()) continue;
        if (w->parentWidget() && isControl(w->parentWidget())) continue;  // a part of a control
        if (qobject_cast<QScrollBar*>(w)) continue;  // the keys scroll (Page Down) without it
        bool inside = reached.count(w) > 0;
        // Of a group of radio buttons Tab reaches one; the arrows move within the group.
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radio->autoExclusive())
            for (auto* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                inside = inside || (reached.count(other) > 0 && other->group() == radio->group());
        for (const QWidget* p = w->focusProxy(); p && !inside; p = p->focusProxy()) inside = reached.count(p) > 0;
        EXPECT_TRUE(inside) << what << ": Tab never reaches " << describe(w);
    }
}

}  // namespace quavel::test
