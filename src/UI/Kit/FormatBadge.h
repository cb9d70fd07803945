#pragma once
// A small tinted capsule naming a file format ("FLAC", "DSD64"): the text in
// the colour, on the colour at 13 %, outlined at 35 %. It keeps the size of its
// text: it never truncates or stretches.

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace quavel {

class FormatBadge : public QWidget {
    Q_OBJECT
public:
    FormatBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    // The same capsule drawn by item delegates: its size for a text, and the
    // capsule painted in `box`.
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& p, const QRectF& box, const QString& text, const QColor& color);
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QFont badgeFont();

    QString text_;
    QColor color_;
};

}  // namespace quavel
