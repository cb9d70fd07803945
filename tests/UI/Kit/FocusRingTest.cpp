// A control reached with Tab shows where the keyboard is: a ring around its
// edge that stands out from the window, in the dark look as in the light one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "UI/Kit/Theme.h"

namespace quavel {
namespace {

int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The share of the places along the control's edge where the focused image
// shows a line at least 2 px deep (within 4 px of the edge) that differs
// clearly from the unfocused image and stands out from the window: Fusion's
// own hint, a 1 px line, is all but lost on a dark window.
double ringShare(const QImage& focused, const QImage& unfocused, QColor window) {
    const int w = focused.width(), h = focused.height();
    int places = 0, ringed = 0;
    auto marked = [&](int x, int y) {
        const QColor now = focused.pixelColor(x, y);
        return distance(now, unfocused.pixelColor(x, y)) >= 60 && distance(now, window) >= 60;
    };
    auto look = [&](int x, int y, int dx, int dy) {
        ++places;
        for (int d = 0; d < 3; ++d)
            if (marked(x + d * dx, y + d * dy) && marked(x + (d + 1) * dx, y + (d + 1) * dy)) {
                ++ringed;
                return;
            }
    };
    // The corners are left out: a ring is drawn rounded.
    for (int x = 6; x < w - 6; ++x) look(x, 0, 0, 1), look(x, h - 1, 0, -1);
    for (int y = 6; y < h - 6; ++y) look(0, y, 1, 0), look(w - 1, y, -1, 0);
    return places ? double(ringed) / places : 0;
}

struct Kind {
    const char* name;
    std::function<QWidget*()> make;
    // Where the ring goes: the whole control, or for a tab bar its current tab.
    std::function<QRect(QWidget*)> ringed = [](QWidget* control) { return control->rect(); };
};

TEST(FocusRing, EachKindOfControlReachedWithTabShowsARingAroundItsEdge) {
    const Kind kinds[] = {
        {"button", [] { return new QPushButton(QStringLiteral("Cancel")); }},
        {"default button", [] {
             auto* b = new QPushButton(QStringLiteral("Save"));
             b->setDefault(true);
             return b;
         }},
        {"button filled with the accent", [] {
             auto* b = new QPushButton(QStringLiteral("Save"));
             b->setDefault(true);
             b->setStyleSheet(QStringLiteral("QPushButton { background: #e0a43a; color: #140c06; border-radius: 5px;"
                                             " padding: 4px 14px; }"));
             return b;
         }},
        {"check box", [] { return new QCheckBox(QStringLiteral("Show in the tray")); }},
        {"radio button", [] { return new QRadioButton(QStringLiteral("Dark")); }},
        {"popup button", [] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("English"), QStringLiteral("Español")});
             return c;
         }},
        {"spin box", [] { return new QSpinBox; }},
        {"line edit", [] {
             // Empty: Tab selects a field's text, whose highlight would fill it.
             auto* e = new QLineEdit;
             e->setPlaceholderText(QStringLiteral("File name"));
             return e;
         }},
        {"list", [] {
             auto* l = new QListWidget;
             l->addItems({QStringLiteral("Jazz"), QStringLiteral("Rock")});
             l->setFixedSize(160, 90);
             return l;
         }},
        {"tab bar", [] {
             auto* t = new QTabBar;
             t->addTab(QStringLiteral("Output"));
             t->addTab(QStringLiteral("Library"));
             return t;
         },
         [](QWidget* bar) { return static_cast<QTabBar*>(bar)->tabRect(0); }},
    };
    for (const bool dark : {true, false}) {
        for (const Kind& kind : kinds) {
            QWidget window;
            window.setPalette(Theme::palette(dark));
            auto* layout = new QHBoxLayout(&window);
            auto* before = new QPushButton(QStringLiteral("Before"));
            QWidget* control = kind.make();
            layout->addWidget(before);
            layout->addWidget(control);
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            before->setFocus(Qt::OtherFocusReason);
            const QRect ringed = kind.ringed(control);
            const QImage unfocused = control->grab(ringed).toImage();
            QTest::keyClick(&window, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), control) << kind.name;
            const QImage focused = control->grab(ringed).toImage();
            EXPECT_GE(ringShare(focused, unfocused, window.palette().color(QPalette::Window)), 0.9)
                << kind.name << (dark ? " dark" : " light");
        }
    }
}

}  // namespace
}  // namespace quavel
