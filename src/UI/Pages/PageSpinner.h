#pragma once
// The pages' small progress indicator: a turning arc, and the line that puts
// it before a muted text ("Buscando…"). It turns only while on screen.
// Main thread.

#include <QFont>
#include <QWidget>

class QTimer;

namespace quavel {

class PageSpinner : public QWidget {
    Q_OBJECT
public:
    explicit PageSpinner(int size, QWidget* parent = nullptr);
    // The indicator, then `text` in `font` and the muted colour, 10 apart.
    static QWidget* line(const QString& text, const QFont& font, QWidget* parent, int spacing = 10);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int size_;
    int angle_ = 0;
    QTimer* timer_;
};

}  // namespace quavel
