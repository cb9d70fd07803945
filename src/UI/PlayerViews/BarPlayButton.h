#pragma once
// The now-playing bar's round play/pause button: a 40 px disc in the page
// kit's gradient with a soft magenta glow below and the white symbol. Main thread.

#include <QAbstractButton>

#include <string>

namespace quavel {

class BarPlayButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 40;

    explicit BarPlayButton(QWidget* parent = nullptr);

    // "play.fill" or "pause.fill".
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }

    QSize sizeHint() const override { return {kSide + 8, kSide + 10}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF disc() const;

    std::string symbol_ = "play.fill";
};

}  // namespace quavel
