#pragma once
// The verdict card at the top of the signal tab: a round badge with the
// verdict's symbol (glowing while something plays), the title and a line of
// explanation, on a card washed with the verdict's colour. Main thread.

#include <QWidget>

#include "Player/SignalPath.h"

namespace quavel {

class VerdictHero : public QWidget {
    Q_OBJECT
public:
    explicit VerdictHero(QWidget* parent = nullptr);

    // Repaints only when a value changes. `bySoundServer` and `ready`: SignalPathModel::look's.
    void set(Verdict verdict, bool playing, bool bySoundServer = false, bool ready = false);
    Verdict verdict() const { return verdict_; }
    bool playing() const { return playing_; }
    QString title() const;
    QString subtitle() const;

    QSize sizeHint() const override { return {320, 74}; }
    QSize minimumSizeHint() const override { return {200, 74}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Verdict verdict_ = Verdict::idle;
    bool playing_ = false;
    bool bySoundServer_ = false;
    bool ready_ = false;
};

}  // namespace quavel
