#pragma once
// The caption over a section: the (already translated) text in capitals, in
// the label font with wide tracking, in the muted colour.

#include <QString>
#include <QWidget>

namespace quavel {

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

    // The text as given; it is drawn upper-cased.
    QString text() const { return text_; }
    QString shownText() const { return text_.toUpper(); }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QFont labelFont();
    QString text_;
};

}  // namespace quavel
