// The contrast check judges the texts a person sees: a text drawn where its
// painter or a scroll area clips it away is not judged against what lies
// there instead, and a dim text in sight is still caught.

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include "support/TextContrast.h"

namespace quavel {
namespace {

// A dark sheet with black texts on white plates, each plate clipping its
// text as a badge does, and a white text drawn inside a clip that leaves it
// out. The viewport's edge runs through the middle of one plate's text.
class Sheet : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x12, 0x14, 0x16));
        const int h = p.fontMetrics().height();
        plate(p, QRect(10, 10, 200, h + 2), QStringLiteral("In sight"));
        plate(p, QRect(10, 100 - h / 2 - 1, 200, h + 2), QStringLiteral("At the edge"));
        plate(p, QRect(10, 160, 200, h + 2), QStringLiteral("Below the edge"));
        p.fillRect(QRect(150, 40, 100, 40), Qt::white);
        p.setClipRect(QRect(0, 40, 100, 20));
        p.setPen(Qt::white);
        p.drawText(QPointF(160, 70), QStringLiteral("Clipped away"));
    }

private:
    static void plate(QPainter& p, const QRect& r, const QString& text) {
        p.save();
        p.fillRect(r, Qt::white);
        p.setClipRect(r);
        p.setPen(Qt::black);
        p.drawText(QPointF(r.left() + 4, r.top() + 1 + p.fontMetrics().ascent()), text);
        p.restore();
    }
};

TEST(TextContrast, JudgesOnlyTheTextsInSight) {
    QWidget window;
    window.resize(300, 200);
    window.setAutoFillBackground(true);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x12, 0x14, 0x16));
    window.setPalette(dark);
    // The sheet is taller than its viewport: its lower plate lies past the
    // viewport's edge, over the window's dark background.
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 100);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sheet = new Sheet;
    sheet->setFixedSize(300, 200);
    area->setWidget(sheet);
    // A dim text in sight under the area.
    auto* dim = new QWidget(&window);
    dim->setGeometry(0, 120, 300, 60);
    struct DimText : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setPen(QColor(0x20, 0x22, 0x24));
            p.drawText(QPointF(10, 30), QStringLiteral("Dim"));
        }
    };
    (new DimText(dim))->setGeometry(0, 0, 300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::vector<std::string> found = test::unreadableTexts(window);
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(found.front().rfind("Dim (", 0), 0u) << found.front();
}

}  // namespace
}  // namespace quavel
