#pragma once
// A title that fits the width it really gets: wrapped at word boundaries onto
// at most `maxLines` lines, its font stepped down (to a least scale, when one
// is set) while the text does not fit, then a word longer than a line and the
// last line cut with "…" when the text needs more (TextFit). It is as tall as
// the lines it shows, gives way to its neighbours down to a few letters, and a
// cut title shows the whole one as its tooltip. Set its text with
// setFullText. Main thread.

#include <QLabel>

namespace quavel {

class FittedTitle : public QLabel {
    Q_OBJECT
public:
    explicit FittedTitle(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // The font may shrink to `scale` of the size set (whole pixels) before the text is cut.
    void setMinScale(double scale);
    // Whether the title shows less than its whole text.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    // The font and the text as shown at `width` (the label's own width, margins included).
    QFont fontAt(int width) const;
    QString shownAt(int width, const QFont& font) const;
    int textHeight(const QString& shown, const QFont& font) const;
    int room(int width) const;

    int maxLines_;
    QString full_;
    QFont base_;          // the font set; the one shown may be smaller
    double minScale_ = 1.0;
    bool stepping_ = false;  // the label is setting its own font
};

}  // namespace quavel
