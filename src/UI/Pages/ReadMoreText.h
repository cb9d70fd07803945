#pragma once
// A long text (a biography, an album's article) cut to a number of lines,
// with a "LEER MÁS" / "LEER MENOS" switch under it. The switch is offered
// when the text has more than lines × 60 characters as a reader counts them,
// and also when a shorter text still wraps to more lines than shown (many
// short paragraphs), so no part of a text is ever out of reach. The text is
// selectable. Main thread.

#include <QWidget>

class QLabel;
class QPushButton;

namespace quavel {

class ReadMoreText : public QWidget {
    Q_OBJECT
public:
    ReadMoreText(const QString& text, int lines, QWidget* parent = nullptr);

    // Characters as a reader counts them (grapheme clusters).
    static int characters(const QString& text);
    // The character rule alone.
    static bool longByCount(const QString& text, int lines);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Whether the switch is offered at the current width.
    bool offersToggle() const;
    QLabel* body() const { return body_; }
    QPushButton* toggle() const { return toggle_; }
    // Lines the whole text takes at a width.
    int lineCount(int width) const;

signals:
    void expandedChanged(bool expanded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString text_;
    int lines_;
    bool expanded_ = false;
    QLabel* body_;
    QPushButton* toggle_;
};

}  // namespace quavel
