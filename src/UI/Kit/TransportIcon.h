#pragma once
// A transport button of the player windows made of one symbol: gold while
// `active`, else light grey, in a square 1.8 times the symbol's size that
// answers clicks over its whole area. Main thread.

#include <QAbstractButton>

#include <string>

namespace quavel {

class TransportIcon : public QAbstractButton {
    Q_OBJECT
public:
    TransportIcon(std::string symbol, double size, bool active = false, QWidget* parent = nullptr);

    void setSymbol(const std::string& symbol);
    void setActive(bool active);
    const std::string& symbol() const { return symbol_; }
    bool active() const { return active_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
    bool active_;
};

}  // namespace quavel
