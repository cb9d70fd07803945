#pragma once
// The page kit's small upper-case caption above a heading: JetBrains Mono
// 12 px semibold, letter-spaced, in copper. The caller translates the text;
// it is shown upper-cased (accented letters too). Main thread.

#include <QLabel>

namespace quavel {

class Eyebrow : public QLabel {
    Q_OBJECT
public:
    explicit Eyebrow(const QString& text, QWidget* parent = nullptr);
    void setCaption(const QString& text);
};

}  // namespace quavel
