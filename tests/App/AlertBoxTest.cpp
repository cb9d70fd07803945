// The program's notices in a real window under a window manager: the notice
// and what follows from it are both in the box, not only in its title bar,
// which the window manager cuts to the box's width.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "App/AlertBox.h"
#include "support/OnADisplay.h"

namespace quavel {
namespace {

TEST(AlertBoxTest, TheNoticeAndItsDetailAreInTheBox) {
    if (!test::onADisplay(true)) return;
    const std::string title = "Quavel no estaba conectado con Claude";
    const std::string detail = "Reinicia Claude para que deje de ver Quavel.";
    for (const std::string& text : {detail, std::string()}) {
        QStringList shown;
        QString windowTitle;
        bool answered = false;
        // Read what the box shows once it is up, then press its button.
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !QTest::qWaitForWindowExposed(box, 0)) return;
            look.stop();
            windowTitle = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
            answered = true;
            box->buttons().front()->click();
        });
        look.start();
        AlertBox::show(title, text, "Aceptar");
        ASSERT_TRUE(answered);
        EXPECT_TRUE(shown.contains(QString::fromStdString(title))) << shown.join(" | ").toStdString();
        if (!text.empty()) {
            EXPECT_TRUE(shown.contains(QString::fromStdString(text))) << shown.join(" | ").toStdString();
        }
        EXPECT_EQ(windowTitle.toStdString(), "Quavel");
    }
}

}  // namespace
}  // namespace quavel
