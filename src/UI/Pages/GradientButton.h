#pragma once
// The pages' main play button: a white label and symbol on a capsule filled
// with the page gradient. Main thread.

#include <QPushButton>

#include <string>

namespace quavel {

class GradientButton : public QPushButton {
    Q_OBJECT
public:
    // padding: left and right of the content.
    GradientButton(const QString& text, const std::string& symbol, int padding = 24, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int padding_;
};

}  // namespace quavel
