#pragma once
// A page section's heading: an Eyebrow caption over the title in Sora 32 px
// bold, slightly tightened, wrapping where the width is short. The title
// takes the surrounding text colour; the caller translates both texts.
// Main thread.

#include <QWidget>

class QLabel;

namespace quavel {

class Eyebrow;

class SectionTitle : public QWidget {
    Q_OBJECT
public:
    SectionTitle(const QString& eyebrow, const QString& title, QWidget* parent = nullptr);

    Eyebrow* eyebrow() const { return eyebrow_; }
    QLabel* title() const { return title_; }

private:
    Eyebrow* eyebrow_;
    QLabel* title_;
};

}  // namespace quavel
