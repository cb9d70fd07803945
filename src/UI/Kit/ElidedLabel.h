#pragma once
// A one-line plain-text label that keeps its whole text and shows as much as
// its width allows: first shrinking its font down to `minScale` of the set
// size (1: never), then cutting the text with an ellipsis at the end or in the
// middle. A cut text shows the whole one as its tooltip. Main thread.

#include <QLabel>

namespace quavel {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, double minScale = 1.0, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    // The font at full size (the shown font may be smaller).
    void setBaseFont(const QFont& font);
    QFont baseFont() const { return base_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    Qt::TextElideMode mode_;
    double minScale_;
    QString full_;
    QFont base_;
};

}  // namespace quavel
