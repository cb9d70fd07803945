#pragma once
// A button drawn as one symbol in a colour, optionally centred on a filled
// disc; the whole square answers clicks. The player windows' plain transport
// buttons, hearts and gears. Main thread.

#include <QAbstractButton>

#include <string>

namespace quavel {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    // side: the button's square; symbolSize: the glyph's pixel size.
    SymbolButton(std::string symbol, int symbolSize, const QColor& color, int side, QWidget* parent = nullptr);

    void setSymbol(const std::string& symbol);
    void setColor(const QColor& color);
    // A disc of this colour behind the symbol; an invalid colour draws none.
    void setDisc(const QColor& color);
    const std::string& symbol() const { return symbol_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    int symbolSize_;
    QColor color_;
    QColor disc_;
    int side_;
};

}  // namespace quavel
