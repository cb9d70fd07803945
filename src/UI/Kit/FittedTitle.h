#pragma once
// A title that fits the width it really gets: wrapped at word boundaries onto
// at most `maxLines` lines, a word longer than a line and the last line cut
// with "…" when the text needs more (TextFit). It is as tall as the lines it
// shows, gives way to its neighbours down to a few letters, and a cut title
// shows the whole one as its tooltip. Set its text with setFullText. Main thread.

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
    // The text as shown at `width` (the label's own width, margins included).
    QString shownAt(int width) const;
    int textHeight(const QString& shown) const;

    int maxLines_;
    QString full_;
};

}  // namespace quavel
