#pragma once
// Engraved lettering of the player windows: a text filled with a gradient
// from top to bottom, optionally over a hard shadow ("QUAVEL" on the metal
// face and in the full player's sidebar), and a symbol shaded the same way.
// Main thread.

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string_view>

namespace quavel {

class EngravedText : public QWidget {
    Q_OBJECT
public:
    struct Shadow {
        QColor color;
        QPointF offset;
    };

    // stops: from the top (0) to the bottom (1) of the letters.
    EngravedText(const QString& text, const QFont& font, QGradientStops stops, std::optional<Shadow> shadow = {},
                 QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The font of the engraved product names: a heavy serif.
    static QFont serif(double pixelSize, QFont::Weight weight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QGradientStops stops_;
    std::optional<Shadow> shadow_;
};

// `symbol` filled with a gradient from `top` to `bottom`.
QPixmap shadedSymbol(std::string_view symbol, int pixelSize, const QColor& top, const QColor& bottom, double dpr);

}  // namespace quavel
