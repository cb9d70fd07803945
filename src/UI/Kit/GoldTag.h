#pragma once
// One or more lines of gold lettering in a thin gold frame, like an engraved
// plate ("HI-RES", "24 / 96"). The lines are shown as given. Main thread.

#include <QStringList>
#include <QWidget>

namespace quavel {

class GoldTag : public QWidget {
    Q_OBJECT
public:
    // size: the text's point size.
    GoldTag(QStringList lines, double size, QWidget* parent = nullptr);

    void setLines(QStringList lines);
    const QStringList& lines() const { return lines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont tagFont() const;

    QStringList lines_;
    double size_;
};

}  // namespace quavel
